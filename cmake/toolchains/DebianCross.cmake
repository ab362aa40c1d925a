# What the Debian cross toolchains share: Debian's cross compilers (crossbuild-essential-<arch>)
# and the multiarch libraries of the build machine (dpkg --add-architecture <arch>; apt-get install
# libusb-1.0-0-dev:<arch> ...); programs of the build (tests) run under qemu-user.
# The including file sets VANTREL_CROSS_TRIPLET, VANTREL_CROSS_QEMU (the qemu-user program's
# name), CMAKE_SYSTEM_PROCESSOR and CPACK_DEBIAN_PACKAGE_ARCHITECTURE first, and may set
# VANTREL_CROSS_FLAGS for both compilers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${VANTREL_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${VANTREL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VANTREL_CROSS_TRIPLET}-g++)
set(CMAKE_C_FLAGS_INIT "${VANTREL_CROSS_FLAGS}")
# GCC notes that the passing of some pairs changed with GCC 10; every object here is built by
# the one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi ${VANTREL_CROSS_FLAGS}")
# pkg-config of the build machine, looking only at the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VANTREL_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Libraries and headers of the target come from the multiarch folders, programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(VANTREL_QEMU ${VANTREL_CROSS_QEMU}-static ${VANTREL_CROSS_QEMU})
if(VANTREL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_QEMU})
endif()
