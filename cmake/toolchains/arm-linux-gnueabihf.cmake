# Cross-building for Debian armhf with Debian's cross toolchain (crossbuild-essential-armhf) and the
# multiarch libraries of the build machine (dpkg --add-architecture armhf; apt-get install
# libusb-1.0-0-dev:armhf ...). Programs of the build (tests) run under qemu-user.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake -DVANTREL_GUI=OFF ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
# GCC notes that the passing of some pairs changed with GCC 10; every object here is built by
# the one compiler, so the note says nothing.
# 64-bit file offsets and times, as on the 64-bit targets: data logs may grow past 2 GiB and a
# board keeps its clock past January 2038. None of the libraries' calls used here pass a time_t
# or off_t.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# pkg-config of the build machine, looking only at the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)

# Libraries and headers of the target come from the multiarch folders, programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(VANTREL_QEMU qemu-arm-static qemu-arm)
if(VANTREL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_QEMU})
endif()

# The Debian packages' architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
