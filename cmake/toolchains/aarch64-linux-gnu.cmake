# Cross-building for Debian arm64 with Debian's cross toolchain (crossbuild-essential-arm64) and the
# multiarch libraries of the build machine (dpkg --add-architecture arm64; apt-get install
# libusb-1.0-0-dev:arm64 ...). Programs of the build (tests) run under qemu-user.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DVANTREL_GUI=OFF ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
# GCC notes that the passing of some pairs changed with GCC 10; every object here is built by
# the one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# pkg-config of the build machine, looking only at the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Libraries and headers of the target come from the multiarch folders, programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(VANTREL_QEMU qemu-aarch64-static qemu-aarch64)
if(VANTREL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_QEMU})
endif()

# The Debian packages' architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
