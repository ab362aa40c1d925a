# Cross-building for Debian armhf (see DebianCross.cmake).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake -DVANTREL_GUI=OFF ...
set(VANTREL_CROSS_TRIPLET arm-linux-gnueabihf)
set(VANTREL_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
# 64-bit file offsets and times, as on the 64-bit targets: data logs may grow past 2 GiB and a
# board keeps its clock past January 2038. None of the libraries' calls used here pass a time_t
# or off_t.
set(VANTREL_CROSS_FLAGS "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
