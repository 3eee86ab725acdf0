# The Windows builds' own settings, included by the top level on WIN32
# (a toolchain-win64.cmake or toolchain-win32.cmake build): the device
# library's calling convention, the Windows API level, Wine as the
# emulator that runs the build's programs, and the checks of what a
# program imports.

if(NOT VANTREL_WINDOWS_DEPS OR NOT EXISTS "${VANTREL_WINDOWS_DEPS}")
  message(FATAL_ERROR "VANTREL_WINDOWS_DEPS must name the prefix scripts/windows_deps prints")
endif()

# Windows programs sit at the top of the package, beside FreeImage.dll: a
# DLL is found in its exe's folder.
set(CMAKE_INSTALL_BINDIR .)

# The seven functions' calling convention. cdecl is the compiler's own; a
# 32-bit display library built __stdcall needs the tool built stdcall too.
# The exported names are plain either way. On x86-64 there is one convention.
set(VANTREL_CALLING_CONVENTION cdecl CACHE STRING
    "Calling convention of the device library's functions on 32-bit Windows: cdecl or stdcall")
set_property(CACHE VANTREL_CALLING_CONVENTION PROPERTY STRINGS cdecl stdcall)
set(VANTREL_CALL_DEFINITION "")
set(VANTREL_STDCALL_LINK_OPTIONS "")
if(VANTREL_CALLING_CONVENTION STREQUAL "stdcall")
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "VANTREL_CALLING_CONVENTION=stdcall is for 32-bit Windows only")
  endif()
  set(VANTREL_CALL_DEFINITION VANTREL_CALL=__stdcall)
  # A stdcall function's symbol is _NAME@BYTES: the linker matches it to
  # the plain NAME of the .def when a DLL exports it, and exports no name
  # with the decoration. (The import library gets a .def of its own.)
  set(VANTREL_STDCALL_LINK_OPTIONS LINKER:--enable-stdcall-fixup LINKER:--kill-at)
elseif(NOT VANTREL_CALLING_CONVENTION STREQUAL "cdecl")
  message(FATAL_ERROR "VANTREL_CALLING_CONVENTION must be cdecl or stdcall")
endif()

# Static libraries only (the toolchain's setting is reset by CMake's Windows
# platform files): an import library such as libz.dll.a would make the
# program need the codec's DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(VANTREL_LIB_DEF ${PROJECT_SOURCE_DIR}/device_interface/vantrel_lib.def)

# Windows 10's API, the wide (W) calls named explicitly, and windows.h
# without min and max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# ctest and the tests' discovery run the build's programs under Wine, in a
# prefix of this build tree (see wine-run.sh), through a one-word command:
# the discovery at test time (CMake 3.25) mangles an emulator with arguments.
set(VANTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(VANTREL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${VANTREL_WINE_RUN} @ONLY CONTENT [[#!/bin/sh
exec '@PROJECT_SOURCE_DIR@/cmake/wine-run.sh' '@VANTREL_WINE_PREFIX@' "$@"
]])
file(CHMOD ${VANTREL_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE_RUN})

# A test that `target` imports only Windows' own DLLs and those named after
# ALLOWED (e.g. VANTREL_lib.dll for the tool).
function(vantrel_check_windows_imports target)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "" ALLOWED)
  add_test(NAME windows/${target}/ImportsOnlyWindowsDlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   "-DALLOWED=${check_ALLOWED}" -P ${PROJECT_SOURCE_DIR}/cmake/WindowsImports.cmake)
endfunction()
