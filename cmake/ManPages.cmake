# Manual pages are installed compressed (gzip -9n, as Debian packages carry them), made in the
# build folder from the hand-written roff in man/, with the project's version on their .TH line.
find_program(ZIB_GZIP gzip REQUIRED)

# zib_install_man_page(zibfile.1): the section is the name's last extension.
function(zib_install_man_page page)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(versioned ${CMAKE_BINARY_DIR}/man/${page})
  set(compressed ${versioned}.gz)
  string(REGEX REPLACE "^.*\\.([0-9])[^.]*$" "\\1" section ${page})
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${versioned}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
    COMMAND ${ZIB_GZIP} -9n -c ${versioned} > ${compressed}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
    COMMENT "Compressing ${page}"
    VERBATIM)
  string(REPLACE "." "_" target man_${page})
  add_custom_target(${target} ALL DEPENDS ${compressed})
  # Section 3, the library's calls, goes with the development files; the programs' with them.
  if(section STREQUAL "3")
    set(component development)
  else()
    set(component programs)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()
