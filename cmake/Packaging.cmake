# SPDX-License-Identifier: MIT
# The Debian packages, split as Debian splits a compression library, built from an installed tree
# by `cpack -G DEB` in the build folder:
#   zib          zibvox, zibfile, unzib and zib with their manual pages (component programs)
#   libzib1      libzib.so.1, all that a program needs to run (runtime)
#   libzib-dev   zib.h, libzib.so, libzib.a, zib.pc, the CMake package and zib(3) (development)
#   python3-zib  the Python module (python)
# On Windows, `cpack` (the windows workflow) gives zib-VERSION-win64.zip instead: the programs,
# libzib.dll, the DLLs of zib.exe's sound conversion (ZIB_WINDOWS_DLLS below), its import library libzib.dll.a and the static libzib.a, zib.h, the CMake package,
# zib.pc, the Python module and the manual pages as text, with README.txt on how to use them,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt.
set(CPACK_PACKAGE_NAME zib)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zib maintainers")
set(CPACK_PACKAGE_CONTACT "zib maintainers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packers for Tessivane module sounds and files")
if(WIN32)
  # The DLLs that zib.exe loads beside it: libsndfile and libsoxr (LGPL) and the codec libraries
  # libsndfile loads (libFLAC, libogg, libvorbis, libvorbisenc, libopus: BSD-style; libmpg123 and
  # LAME's libmp3lame: LGPL), from tools/windows-deps.sh's prefix. Shipped as DLLs, so that a user
  # may put a build of their own in their place. Copied beside the programs of the build as well,
  # where the tests under Wine run them.
  set(ZIB_WINDOWS_DLLS libsndfile.dll libsoxr.dll libFLAC.dll libogg.dll libvorbis.dll
                       libvorbisenc.dll libopus.dll libmpg123.dll libmp3lame-0.dll)
  if(TARGET zib AND ZIB_WINDOWS_DEPS)
    list(TRANSFORM ZIB_WINDOWS_DLLS PREPEND ${ZIB_WINDOWS_DEPS}/bin/ OUTPUT_VARIABLE zib_dll_paths)
    file(COPY ${zib_dll_paths} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    install(FILES ${zib_dll_paths} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-zip-README.txt
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  # The license and the notices of what the programs carry, with Windows' line ends.
  foreach(text IN ITEMS LICENSE THIRD-PARTY-NOTICES)
    # Read and written as they are (configure_file would read @NAME@ in them as a variable).
    file(READ ${PROJECT_SOURCE_DIR}/${text} contents)
    string(REPLACE "\n" "\r\n" contents "${contents}")
    file(WRITE ${CMAKE_BINARY_DIR}/${text}.txt "${contents}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
    install(FILES ${CMAKE_BINARY_DIR}/${text}.txt DESTINATION .)
  endforeach()
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)
# Each package's synopsis is the first line of its own description: CPack puts the project's
# summary before it unless the summary is CPack's default, which it then leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The tree is installed under DESTDIR with the prefix /usr itself, so that zib.pc, written at
# install time, names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})

# Debian wants a name and an address; whoever builds the packages for others names their own.
set(ZIB_PACKAGE_MAINTAINER "zib maintainers <maintainers@zib.invalid>"
    CACHE STRING "The Debian packages' maintainer, a name and an address")

# Each package's usr/share/doc/<package>: the copyright file, in Debian's machine-readable
# format, and the changelog, compressed as Debian compresses it (gzip -9n, so that the same
# tree gives the same bytes).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
               @ONLY)
execute_process(COMMAND gzip -9nc INPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)
function(zib_package_docs component package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
zib_package_docs(programs zib)
zib_package_docs(runtime libzib${PROJECT_VERSION_MAJOR})
zib_package_docs(development libzib-dev)
if(TARGET zib_shared)
  zib_package_docs(python python3-zib)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs runtime development)
if(TARGET zib_shared)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(zib_exact "(= ${PROJECT_VERSION})")
set(zib_at_least "(>= ${PROJECT_VERSION})")
# Descriptions keep to Debian's rule for their lines: a synopsis under 80 characters, and the
# lines of the long description, each shown after a space, at most 79.
set(zib_about_library
    "libzib writes the bytes that zibvox and zibfile write (packed sounds: a
44-byte header and 4-bit differences with escapes or stored samples; packed
files: an 8-byte header and an LZSS stream), and unpacks and checks both, in
memory or through callbacks.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME zib)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "packers for Tessivane module sounds and files
zibvox packs 8-bit mono sounds (.WAV, .SND, .SFR or headerless samples) into
packed sound files; zibfile packs any file into an LZSS packed file; unzib
checks and unpacks both. zib packs whole folders of assets on every core,
converting sounds of any format, and unpacks, checks and describes many packed
files at once.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzib${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "packer library for Tessivane module sounds and files
${zib_about_library}
.
This package holds the shared library.")
# A shlibs file for libzib.so.1 (the one package with a shared library), so that packages built
# against it depend on this one or a later one of the same soname, which keeps every call and value
# (libzib1 (>= 1.4.0)); its scripts run ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzib-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzib${PROJECT_VERSION_MAJOR} ${zib_exact}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "packer library for Tessivane module sounds and files (development files)
${zib_about_library}
.
This package holds the header zib.h, the static library, the pkg-config file,
the CMake package and the manual page zib(3).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zib)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libzib${PROJECT_VERSION_MAJOR} ${zib_at_least}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "packer library for Tessivane module sounds and files (Python 3 module)
${zib_about_library}
.
This package holds the module zib for Python 3, over libzib.so.1, with its
type hints.")

# The libraries the programs and libzib.so.1 link against (zib: libsndfile, libsoxr and
# libzib.so.1 itself), found by dpkg-shlibdeps where it is installed, else named here.
find_program(ZIB_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(zib_programs_depends "libzib${PROJECT_VERSION_MAJOR} ${zib_exact}")
if(ZIB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${zib_programs_depends}")
  # libzib.so.1 of this build, which zib links against, is found in the build folder; the
  # dependency on its package is the one named above.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
      "${zib_programs_depends}, libc6, libstdc++6, libgcc-s1, libsndfile1, libsoxr0, libssl3")
endif()

include(CPack)
