# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same:
#   lib/orlopdf/{bin,Frameworks,PlugIns,Resources}  the staged bundle tree, laid
#       out as in the build, so that the program finds its modules and
#       resources beside itself (RUNPATH $ORIGIN/../Frameworks);
#   bin/orlopdf                                      a link to the program;
#   share/applications, share/icons/hicolor, share/metainfo  the desktop's view.
# Test programs, benchmarks and the test fixtures stay out of it.
set(ORLO_INSTALL_BUNDLE lib/orlopdf)
install(PROGRAMS ${ORLO_STAGE_BIN}/OrloPDF DESTINATION ${ORLO_INSTALL_BUNDLE}/bin)
foreach(_part Frameworks PlugIns Resources)
  install(DIRECTORY ${ORLO_STAGE}/${_part}/ DESTINATION ${ORLO_INSTALL_BUNDLE}/${_part} USE_SOURCE_PERMISSIONS)
endforeach()
# A relative link: the package and any prefix keep working wherever they are.
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK ../${ORLO_INSTALL_BUNDLE}/bin/OrloPDF \"\${_bin}/orlopdf\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/orlopdf\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlopdf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "OrloPDF")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF viewer and editor")
set(CPACK_PACKAGE_CONTACT "OrloPDF developers <orlopdf@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The bundle's own libraries are found where the package puts them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORLO_STAGE_FRAMEWORKS})
# The standard fonts are read from the URW files, common Latin faces stand
# in through Liberation; the others stand in for Asian and other scripts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-wqy-microhei, fonts-baekmuk, fonts-freefont-ttf")
include(CPack)
