# Manual pages are installed compressed (gzip -9n, as Debian packages carry them), made in the
# build folder from the hand-written roff in man/, with the project's version on their .TH line.
# Windows has no man: there they are installed as plain text, formatted by groff, in doc/.
if(WIN32)
  find_program(ZIB_GROFF groff REQUIRED)
else()
  find_program(ZIB_GZIP gzip REQUIRED)
endif()

# zib_install_man_page(zibfile.1): the section is the name's last extension.
function(zib_install_man_page page)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(versioned ${CMAKE_BINARY_DIR}/man/${page})
  set(compressed ${versioned}.gz)
  string(REGEX REPLACE "^.*\\.([0-9])[^.]*$" "\\1" section ${page})
  if(WIN32)
    set(text ${versioned}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${versioned}
              -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
      COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1 ${ZIB_GROFF} -man -Tutf8 -P-cbou ${versioned}
              > ${text}
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
      COMMENT "Formatting ${page} as text"
      VERBATIM)
    string(REPLACE "." "_" target man_${page})
    add_custom_target(${target} ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION doc)
    return()
  endif()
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
