# What both ARM toolchain files share: Debian's cross compilers for the
# triple, with the libraries and pkg-config files of Debian's multiarch
# packages for that architecture (/usr/lib/TRIPLE), as the cross-build
# chroot (scripts/cross_chroot) holds them, and never the build machine's.
# Set VANTREL_CROSS_TRIPLE and VANTREL_DEB_ARCHITECTURE first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VANTREL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTREL_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VANTREL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VANTREL_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The unit tests that need no seccomp filter run on the build machine under
# qemu's user-mode emulation, where the chroot has it.
if(EXISTS /usr/bin/qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
endif()

# The package's architecture (cpack would take the build machine's). Its
# Depends need nothing more: dpkg-shlibdeps, run by cpack in the chroot,
# finds the architecture's libraries through the loader paths that its
# multiarch C library adds, taking only those of each binary's own format.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VANTREL_DEB_ARCHITECTURE})
