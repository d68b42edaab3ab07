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

# The bundle is installed as a tree, not as targets, so CMake's own stripping
# (`cmake --install --strip`, CPack's CPACK_STRIP_FILES) would pass it by:
# its debug sections go here. The program, its libraries and its modules are
# every file of bin, Frameworks and PlugIns, so each is stripped and a file
# that cannot be stops the install. The symbol tables stay, so that a crash
# report still names functions.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(_bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORLO_INSTALL_BUNDLE}\")
    file(GLOB _files LIST_DIRECTORIES false \"\${_bundle}/Frameworks/*\" \"\${_bundle}/PlugIns/*\")
    foreach(_file IN ITEMS \"\${_bundle}/bin/OrloPDF\" \${_files})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\${_file}\" RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR \"could not strip \${_file}\")
      endif()
    endforeach()
  endif()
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
# As Debian's own packages are: the debug sections are most of a build's size
# (the sanitized test build's come to well over a gigabyte) and no user needs
# them.
set(CPACK_STRIP_FILES ON)
# The bundle's own libraries are found where the package puts them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORLO_STAGE_FRAMEWORKS})
# The standard fonts are read from the URW files, common Latin faces stand
# in through Liberation; the others stand in for Asian and other scripts.
# The image codec libraries (libjpeg, OpenJPEG, jbig2dec, giflib, libtiff),
# libpng, zlib, libdeflate, fontconfig, FreeType, Little CMS, ICU's common library, libsecret, CUPS's client library,
# libcurl, libarchive and cairo are opened at their first use, not linked, so
# the library scan does not see them; ICU's
# package carries the major version the program was built against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORLO_PACKAGE_ICU REQUIRED icu-uc)
string(REGEX MATCH "^[0-9]+" ORLO_PACKAGE_ICU_MAJOR "${ORLO_PACKAGE_ICU_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-urw-base35, fonts-liberation2, xdg-utils, libjpeg62-turbo, libopenjp2-7, libjbig2dec0, libgif7, libtiff6, libpng16-16, zlib1g, libdeflate0, libfontconfig1, libfreetype6, liblcms2-2, libicu${ORLO_PACKAGE_ICU_MAJOR}, libsecret-1-0, libcups2, libcurl4, libarchive13, libcairo2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-wqy-microhei, fonts-baekmuk, fonts-freefont-ttf")
include(CPack)
