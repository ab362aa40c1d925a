# Cross-building for Debian arm64 (see DebianCross.cmake).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DVANTREL_GUI=OFF ...
set(VANTREL_CROSS_TRIPLET aarch64-linux-gnu)
set(VANTREL_CROSS_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
