# Installs the manual pages, the package's documentation and the boot-picture
# service beside the tool and the library, and describes the Debian package
# that `cpack -G DEB` (or `make package`) builds from the installed files.
# Included last, so that every install rule is known.

set(VANTREL_PACKAGE_NAME vantrel-showimage)
set(VANTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Debian keeps manual pages and changelogs gzip-compressed at level 9; -n
# leaves the name and time out of the header, so that the same text always
# gives the same bytes.
find_program(VANTREL_GZIP gzip REQUIRED)
function(vantrel_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VANTREL_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

# Every manual page in man/, each in the section its name ends in, so that a
# new command's page is installed as soon as it is there.
file(GLOB VANTREL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
set(VANTREL_COMPRESSED_DOCS)
foreach(page IN LISTS VANTREL_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  vantrel_gzip(${page} ${compressed})
  list(APPEND VANTREL_COMPRESSED_DOCS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The copyright file (machine-readable format, uncompressed, as Debian
# requires) and the changelog, named changelog.gz as in a native package.
set(VANTREL_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VANTREL_PACKAGE_NAME})
set(VANTREL_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
vantrel_gzip(${VANTREL_PACKAGING_DIR}/changelog ${VANTREL_CHANGELOG_GZ})
list(APPEND VANTREL_COMPRESSED_DOCS ${VANTREL_CHANGELOG_GZ})
add_custom_target(vantrel_compressed_docs ALL DEPENDS ${VANTREL_COMPRESSED_DOCS})
install(FILES ${VANTREL_PACKAGING_DIR}/copyright ${VANTREL_CHANGELOG_GZ}
        DESTINATION ${VANTREL_PACKAGE_DOCDIR})

# The boot picture: a systemd unit and the udev rule that starts it. Both
# live below the prefix (lib/systemd/system, lib/udev/rules.d), which systemd
# and udev read for /usr and for /usr/local alike. The unit names the tool by
# its installed path, known only when installing: the package installs
# under /usr whatever prefix the build tree has.
# The same holds for the helper, for the console unit that gives the text
# console back at the end of boot, and for the initramfs-tools hook and the
# init-premount script (which the hook takes out of an initramfs built
# without the picture, so that it is as initramfs-tools makes it).
# The hook copies FreeImage by the path of its run-time name beside the
# library the build found.
get_filename_component(VANTREL_FREEIMAGE_DIR ${FreeImage_LIBRARY} DIRECTORY)
set(VANTREL_SPLASH_CONFIGURED
    vantrel-splash.service vantrel-splash-console.service vantrel-splash-getty.service
    initramfs-hook initramfs-premount)
set(VANTREL_SPLASH_CONFIGURE "
  set(VANTREL_TOOL \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantrel_showimage\")
  set(VANTREL_HELPER \"\${CMAKE_INSTALL_PREFIX}/${VANTREL_HELPER_DIR}/vantrel_splash\")
  set(VANTREL_FREEIMAGE \"${VANTREL_FREEIMAGE_DIR}/libfreeimage.so.3\")
  # At most this long the initramfs waits for a display to appear.
  set(VANTREL_INITRAMFS_WAIT 2)")
foreach(name IN LISTS VANTREL_SPLASH_CONFIGURED)
  string(APPEND VANTREL_SPLASH_CONFIGURE "
  configure_file(\"${VANTREL_PACKAGING_DIR}/${name}.in\" \"${PROJECT_BINARY_DIR}/packaging/${name}\" @ONLY)")
endforeach()
install(CODE "${VANTREL_SPLASH_CONFIGURE}")
install(FILES ${PROJECT_BINARY_DIR}/packaging/vantrel-splash.service
              ${PROJECT_BINARY_DIR}/packaging/vantrel-splash-console.service
              ${PROJECT_BINARY_DIR}/packaging/vantrel-splash-getty.service
        DESTINATION lib/systemd/system)
install(FILES ${VANTREL_PACKAGING_DIR}/70-vantrel-splash.rules DESTINATION lib/udev/rules.d)
foreach(shell rescue emergency)
  install(FILES ${VANTREL_PACKAGING_DIR}/console-for-shell.conf
          DESTINATION lib/systemd/system/${shell}.service.d RENAME vantrel-splash-console.conf)
endforeach()
install(FILES ${VANTREL_PACKAGING_DIR}/console-for-getty.conf
        DESTINATION lib/systemd/system/getty@tty1.service.d RENAME vantrel-splash-console.conf)
# mkinitramfs runs only the hooks it may execute.
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/initramfs-hook
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/initramfs-tools/hooks RENAME vantrel-splash)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/initramfs-premount
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/initramfs-tools/scripts/init-premount
        RENAME vantrel-splash)

# A stripped install (the package's) also drops the compilers' .comment
# notes, as Debian's own packages do; they only name the compiler versions.
find_program(VANTREL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(VANTREL_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB elf_files \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*\"
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VANTREL_PRIVATE_LIBDIR}/*.so\"
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VANTREL_HELPER_DIR}/*\")
      foreach(elf IN LISTS elf_files)
        execute_process(COMMAND \"${VANTREL_OBJCOPY}\" --remove-section=.comment \"\${elf}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREL_PACKAGE_NAME})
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
  "each is or is not used.\n"
  "\n"
  "A boot-picture service shows /etc/vantrel/splash.png, once it exists,\n"
  "early in boot and whenever a framebuffer or DRM card appears.")
# A package installs under /usr, whatever prefix the build tree has for
# `cmake --install`; the tool's run path is relative, so both work.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The maintainer scripts enable the boot-picture units; the trigger has
# initramfs-tools rebuild the initramfs after installation and removal, so
# that the hook's files come and go with the package. Scripts 0755, every
# other control file 0644.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VANTREL_PACKAGING_DIR}/postinst
    ${VANTREL_PACKAGING_DIR}/postrm ${VANTREL_PACKAGING_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps computes Depends from the libraries the binaries link
# (libpng, libdrm, libseccomp for the decoder's filter, vantrel_prepare's
# libheif, libjxl and libexif, libc, libstdc++),
# with the versions they were built against. The decoding child loads
# FreeImage with dlopen and calls libtiff's handler setters through it,
# which no link record shows, so those two are named here. Without
# dpkg-shlibdeps all are named by hand, unversioned.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfreeimage3, libtiff6")
find_program(VANTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VANTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The tool's own library is in the package, not in any package's records.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/vantrel_lib)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfreeimage3, libpng16-16, libtiff6, libdrm2, libseccomp2, \
libheif1, libjxl0.7, libexif12, libc6, libstdc++6, libgcc-s1")
endif()

mark_as_advanced(VANTREL_GZIP VANTREL_OBJCOPY VANTREL_DPKG_SHLIBDEPS)
include(CPack)
