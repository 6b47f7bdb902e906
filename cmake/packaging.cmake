# Installation layout and the Debian package.
#
#   bin/korvante, bin/korvante-plot
#   share/man/man1/korvante.1, korvante-plot.1
#   share/doc/korvante/examples/<name>/   inputs with their golden outputs
#   share/doc/korvante/README.md, copyright

include(GNUInstallDirs)

# --version prints the version the package carries.
target_compile_definitions(program PRIVATE KORVANTE_VERSION="${PROJECT_VERSION}")

install(FILES ${PROJECT_SOURCE_DIR}/man/korvante.1 ${PROJECT_SOURCE_DIR}/man/korvante-plot.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The examples' inputs, golden outputs and notes; not the source tree's scripts.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.DAT" PATTERN "*.LOG" PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvante")
set(CPACK_PACKAGE_VENDOR "korvante developers")
# No public address yet: the reserved .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "korvante maintainers <maintainers@korvante.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "polynomial interpolation of tabulated data, with a plot tool")
set(CPACK_PACKAGE_DESCRIPTION
    "korvante reads data points from DATA.DAT and abscissae from NODI.DAT in the\n\
current directory, evaluates the interpolating polynomial at every abscissa,\n\
appends a run record to KORVANTE.LOG and writes the results to RESULTS.DAT,\n\
every byte of every output fixed. korvante-plot draws the data points, the\n\
interpolated points and the polynomial of a directory as an SVG image.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "math")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The dependencies are found from the linked libraries when dpkg-shlibdeps
# is at hand (package dpkg-dev); otherwise the two the build links.
find_program(KORVANTE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVANTE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
endif()

include(CPack)
