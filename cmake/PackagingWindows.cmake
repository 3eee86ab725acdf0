# The Windows zip that `cpack -G ZIP` (or the `package` target) builds from
# the installed files: vantrel-showimage-<version>-win64.zip or -win32.zip.
# At its top the tool, its decoder, vantrel_prepare and vantrel_displays,
# each put there by its own folder's install rule; beside them FreeImage.dll and the README for
# Windows; the stand-in library in stand-in/ (its own rule), so that
# unzipping never overwrites a display's own VANTREL_lib.dll; and licenses/.
# Included last on Windows, instead of Packaging.cmake, so that every install
# rule is known.

set(VANTREL_WINDOWS_DEPS "" CACHE PATH
    "The folder scripts/windows_deps printed: FreeImage.dll, its licences, libpng and zlib")
if(NOT EXISTS "${VANTREL_WINDOWS_DEPS}/bin/FreeImage.dll" OR NOT IS_DIRECTORY "${VANTREL_WINDOWS_DEPS}/licenses")
  message(FATAL_ERROR "VANTREL_WINDOWS_DEPS (\"${VANTREL_WINDOWS_DEPS}\") must be the folder "
                      "scripts/windows_deps printed, with bin/FreeImage.dll and licenses/")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VANTREL_ZIP_ARCH win64)
  set(VANTREL_ZIP_SYSTEM "64-bit (x86-64)")
else()
  set(VANTREL_ZIP_ARCH win32)
  set(VANTREL_ZIP_SYSTEM "32-bit (x86)")
endif()

install(FILES ${VANTREL_WINDOWS_DEPS}/bin/FreeImage.dll ${VANTREL_WINDOWS_DEPS}/bin/libheif.dll
              ${VANTREL_WINDOWS_DEPS}/bin/libexif.dll DESTINATION .)
# FreeImage's and each codec's licence texts, one folder a package, and the
# project's own beside them.
install(DIRECTORY ${VANTREL_WINDOWS_DEPS}/licenses/ DESTINATION licenses)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses/vantrel_showimage)

# The README's source has Unix line ends, as every text in the repository;
# the copy a Windows user reads has CR LF.
set(VANTREL_WINDOWS_README ${PROJECT_BINARY_DIR}/packaging/README-windows.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${VANTREL_WINDOWS_README}
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${VANTREL_WINDOWS_README} DESTINATION .)

# A stripped install (the zip's) strips the stand-in library too, which its
# folder installs as a file (so that no import library comes with it) and
# which install/strip therefore leaves alone.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/stand-in/*.dll\")
      foreach(dll IN LISTS dlls)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vantrel-showimage)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vantrel_showimage developers")
set(CPACK_PACKAGE_FILE_NAME vantrel-showimage-${PROJECT_VERSION}-${VANTREL_ZIP_ARCH})
# The files at the zip's top, not inside a folder named after the zip.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The executables without their debugging information, as users get them.
set(CPACK_STRIP_FILES ON)

include(CPack)
