# The Debian package `zib`: zibvox, zibfile, unzib and zib with their manual pages, and libzib
# (the shared and static libraries, zib.h, zib.pc, the CMake package and zib(3)), built from an
# installed tree by `cpack -G DEB` in the build folder.
# On Windows, `cpack` (the windows workflow) gives zib-VERSION-win64.zip instead: the programs,
# libzib.dll, its import library libzib.dll.a and the static libzib.a, zib.h, the CMake package,
# zib.pc, the Python module and the manual pages as text, with README.txt on how to use them.
set(CPACK_PACKAGE_NAME zib)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zib maintainers")
set(CPACK_PACKAGE_CONTACT "zib maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packers for Tessivane module sounds and files")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-zip-README.txt
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION
    "zibvox packs 8-bit mono sounds (.WAV, .SND, .SFR or headerless samples) into packed sound files; zibfile packs any file into an LZSS packed file; unzib checks and unpacks both. zib packs whole folders of assets on every core, converting sounds of any format, and unpacks, checks and describes many packed files at once. libzib does the same for C programs, in memory or through callbacks.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The tree is installed under DESTDIR with the prefix /usr itself, so that zib.pc, written at
# install time, names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zib maintainers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A shlibs file for libzib.so.1, so that packages built against it depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The libraries the programs link against (zib: libsndfile and libsoxr among them), found by
# dpkg-shlibdeps where it is installed, else named here.
find_program(ZIB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZIB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(TARGET zib)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsndfile1, libsoxr0")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
