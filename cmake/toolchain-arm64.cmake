# 64-bit ARM (arm64, AArch64) with Debian's cross compilers, in the chroot
# that scripts/cross_chroot makes.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VANTREL_CROSS_TRIPLE aarch64-linux-gnu)
set(VANTREL_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCrossToolchain.cmake)
