# 32-bit ARM with hardware floating point (armhf, ARMv7) with Debian's cross
# compilers, in the chroot that scripts/cross_chroot makes.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VANTREL_CROSS_TRIPLE arm-linux-gnueabihf)
set(VANTREL_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCrossToolchain.cmake)
