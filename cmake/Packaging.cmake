# Installs the manual page beside the tool and the library, and describes
# the Debian package that `cpack -G DEB` (or `make package`) builds from the
# installed files. Included last, so that every install rule is known.

# Debian keeps manual pages gzip-compressed; -n leaves the name and time out
# of the header, so that the same page always gives the same bytes.
find_program(VANTREL_GZIP gzip REQUIRED)
set(VANTREL_MAN_PAGES_GZ)
foreach(page vantrel_showimage vantrel_displays)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${VANTREL_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  list(APPEND VANTREL_MAN_PAGES_GZ ${compressed})
endforeach()
add_custom_target(vantrel_man_page ALL DEPENDS ${VANTREL_MAN_PAGES_GZ})
install(FILES ${VANTREL_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel-showimage)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vantrel_showimage developers")
set(CPACK_PACKAGE_CONTACT "vantrel_showimage developers <packaging@vantrel-showimage.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show one 480x272 picture on a small colour display")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vantrel_showimage loads one still picture of exactly 480 x 272 pixels, in any\n"
  "format FreeImage reads, converts it to 16-bit 5-6-5 pixels and shows it on\n"
  "the first display that the device library offers. The package holds the\n"
  "tool and its stand-in device library, which offers virtual displays (PNG\n"
  "or raw files), Linux framebuffer panels and DRM/KMS cards, and\n"
  "vantrel_displays, which says which displays the library sees and why\n"
  "each is or is not used.")
# A package installs under /usr, whatever prefix the build tree has for
# `cmake --install`; the tool's run path is relative, so both work.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# FreeImage's readers use libpng and libtiff, and the tool and the library
# call both directly too, so all three are named even where the linker's
# records alone would not show them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfreeimage3, libpng16-16, libtiff6, libdrm2")
# dpkg-shlibdeps adds what the binaries need beyond those (libc, libstdc++)
# with the versions they were built against. Without it, the C and C++
# runtimes are named by hand.
find_program(VANTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VANTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The tool's own library is in the package, not in any package's records.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/vantrel_lib)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6, libstdc++6, libgcc-s1")
endif()

mark_as_advanced(VANTREL_GZIP VANTREL_DPKG_SHLIBDEPS)
include(CPack)
