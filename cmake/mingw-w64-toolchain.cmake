# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, for
# std::thread); programs built here run under Wine, which the tests use as their emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZIB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZIB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIB_MINGW_TRIPLE}-windres)
set(PKG_CONFIG_EXECUTABLE ${ZIB_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for Windows")

# Headers and libraries come from mingw-w64's own tree and the prefix that
# tools/windows-deps.sh fills; programs run here are the build machine's.
# Besides any roots given on the command line (a consumer adds the unpacked zip).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZIB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZIB_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
if(ZIB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIB_WINE})
endif()
