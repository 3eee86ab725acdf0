# What both Windows toolchain files share: Debian's mingw-w64 compilers of
# the posix thread model (the win32 model has no std::thread or std::mutex
# in GCC 12), searching only the compiler's own tree and the prefix of the
# Windows dependencies, with the runtimes linked in, so that every program
# imports nothing but Windows' own DLLs (WindowsBuild.cmake also takes
# static libraries only). Set VANTREL_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VANTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTREL_MINGW_TRIPLE}-windres)

# The prefix scripts/windows_deps prints: libpng and zlib (static), FreeImage.dll.
set(VANTREL_WINDOWS_DEPS "" CACHE PATH "The Windows dependencies' prefix (scripts/windows_deps ARCH)")
set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW_TRIPLE} ${VANTREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) linked in: without
# -static a 32-bit program needs libgcc_s_dw2-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
