# Manual pages are installed compressed (gzip -9n, as Debian packages carry them), made in the
# build folder from the hand-written roff in man/.
find_program(ZIB_GZIP gzip REQUIRED)

function(zib_install_man_page page)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${ZIB_GZIP} -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${page}"
    VERBATIM)
  string(REPLACE "." "_" target man_${page})
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
