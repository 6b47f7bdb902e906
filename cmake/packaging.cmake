# Installation layout and the two downloads.
#
# POSIX (the Debian package, or `cmake --install`):
#   bin/korvante, bin/korvante-plot, bin/korvante-log
#   share/man/man1/korvante.1.gz, korvante-plot.1.gz, korvante-log.1.gz
#   share/man/man5/korvante-files.5.gz
#   share/doc/korvante/README.md, runge.png, copyright
#   share/doc/korvante/examples/<name>/   inputs with their golden outputs
#   share/doc/korvante/changelog.Debian.gz, share/lintian/overrides/korvante
#                                         (prefix /usr only: the package)
# Windows (the ZIP, korvante-VERSION-win32.zip):
#   bin/korvante.exe, README.txt, LICENSE.txt, examples/<name>/
#
# The man pages and the installed README name the installed paths, so they are
# made from templates with the configured prefix (CMAKE_INSTALL_PREFIX): a
# tree installed elsewhere must be configured with its own prefix.

include(GNUInstallDirs)

# Directories as Debian wants them whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The examples' inputs, golden outputs and notes; not the source tree's scripts.
function(korvante_install_examples destination)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION ${destination}
          FILES_MATCHING PATTERN "*.DAT" PATTERN "*.LOG" PATTERN "*.md")
endfunction()

set(CPACK_PACKAGE_NAME "korvante")
set(CPACK_PACKAGE_VENDOR "The korvante developers")
# No public address yet: the reserved .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "korvante maintainers <maintainers@korvante.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "polynomial interpolation of tabulated data, with plot and log tools")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Windows users read it in Notepad and its kin: CR LF line ends.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt korvante_windows_readme)
  string(REPLACE "\n" "\r\n" korvante_windows_readme "${korvante_windows_readme}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/README.txt "${korvante_windows_readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  korvante_install_examples(examples)

  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "win32")
  include(CPack)
  return()
endif()

set(korvante_generated ${PROJECT_BINARY_DIR}/packaging)
find_program(KORVANTE_GZIP gzip REQUIRED)

# Compressed as Debian wants them: the most compression, and no name or time
# stamp in the header, so that two builds give the same bytes.
function(korvante_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${KORVANTE_GZIP} -9 -n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

set(korvante_compressed)
# Each page goes to the directory of its section (the name's last part).
foreach(page korvante.1 korvante-plot.1 korvante-log.1 korvante-files.5)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  korvante_gzip(${PROJECT_BINARY_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
  list(APPEND korvante_compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# A packaging revision after the version: the package's own changelog is
# then changelog.Debian, as for any package of a program made elsewhere. Its
# latest entry must be this package's version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian korvante_latest_entry LIMIT_COUNT 1)
if(NOT korvante_latest_entry MATCHES "^korvante \\(${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog.Debian has no entry for ${PROJECT_VERSION}-"
                      "${CPACK_DEBIAN_PACKAGE_RELEASE} at its top: '${korvante_latest_entry}'")
endif()
korvante_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian ${korvante_generated}/changelog.Debian.gz)
list(APPEND korvante_compressed ${korvante_generated}/changelog.Debian.gz)
add_custom_target(korvante_documents ALL DEPENDS ${korvante_compressed})

configure_file(${PROJECT_SOURCE_DIR}/packaging/README.installed.md.in
               ${korvante_generated}/README.md @ONLY)
install(FILES ${korvante_generated}/README.md ${PROJECT_SOURCE_DIR}/docs/runge.png
              ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
korvante_install_examples(${CMAKE_INSTALL_DOCDIR}/examples)
# The package's own changelog and lintian's overrides matter to the Debian
# package only, which lives in /usr.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${korvante_generated}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME korvante)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_DESCRIPTION
    "korvante reads data points from DATA.DAT and abscissae from NODI.DAT in the\n\
current directory, evaluates the interpolating polynomial at every abscissa,\n\
appends a run record to KORVANTE.LOG and writes the results to RESULTS.DAT,\n\
every byte of every output fixed. korvante-plot draws the data points, the\n\
interpolated points and the polynomial of a directory as an SVG image;\n\
korvante-log reads the run log back as CSV or JSON Lines.")
# The package's paths are those the documents were made for.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "math")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The dependencies are found from the linked libraries when dpkg-shlibdeps
# is at hand (package dpkg-dev); otherwise the two the build links.
find_program(KORVANTE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_CROSSCOMPILING)
  # A cross build's package: Debian's name for the target processor, and the
  # dependencies written out, since dpkg-shlibdeps knows the libraries of
  # this machine's own architecture only. They are what it finds for the
  # same programs built natively (the same sources, compiler and C library);
  # packaging/ci.sh checks the binaries need nothing beyond them.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.3), libstdc++6 (>= 9)")
elseif(KORVANTE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
endif()

include(CPack)
