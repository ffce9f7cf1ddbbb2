# Fails when a static library calls the C library's streams, console or process exit: the coder
# libraries work on byte sources and sinks alone, and a call of fopen, printf, fwrite or exit
# there would print, open a file or end the caller's process.
# Run as: cmake -DNM=<nm> -DLIBRARIES=<a;b> -P coder_symbols.cmake
set(forbidden
    fopen fopen64 fdopen freopen fclose fflush fread fwrite fseek ftell rewind ferror feof
    setvbuf fgetc getc fgets
    getchar fputc putc fputs puts putchar printf fprintf vprintf vfprintf dprintf perror scanf
    fscanf stdin stdout stderr open open64 openat creat exit _exit quick_exit abort)
set(found "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} --undefined-only ${library} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  foreach(name IN LISTS forbidden)
    # A symbol is undefined with any version behind it (fopen@GLIBC_2.2.5 in a shared object).
    string(REGEX MATCH "[ \t]U ${name}(@[^\n]*)?\n" use "${symbols}")
    if(use)
      list(APPEND found "${library}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "calls of the C library's streams or exit in a coder library:\n  ${lines}")
endif()
message(STATUS "no stream, console or exit calls in: ${LIBRARIES}")
