# The CMake toolchain of the web build: Debian's emscripten, set up in a folder of its own.
# Its configuration file, a writable cache for the system libraries it builds, and wrappers of
# emcc, em++, emar and emranlib that point every call at them are written into that folder (in
# the user's cache, or one that tools/web-deps.sh names), so that nothing is written into the
# system's emscripten folders and no emscripten setting of the user's environment counts.

find_program(ZIB_EMSCRIPTEN_NODE node nodejs REQUIRED)
find_program(ZIB_EMSCRIPTEN_WASM_OPT wasm-opt REQUIRED)
# The Python that Debian's emscripten depends on, rather than one that comes first on the PATH.
find_program(ZIB_EMSCRIPTEN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZIB_EMSCRIPTEN_PYTHON python3 REQUIRED)
# Debian's emcc is a script that starts <emscripten root>/emcc.py; the wrappers start that.
foreach(root IN ITEMS /usr/share/emscripten /usr/lib/emscripten)
  if(EXISTS ${root}/emcc.py)
    set(ZIB_EMSCRIPTEN_ROOT ${root})
    break()
  endif()
endforeach()
if(NOT ZIB_EMSCRIPTEN_ROOT)
  message(FATAL_ERROR "emscripten's emcc.py was not found: run bash tools/setup.sh --all")
endif()
# Debian's emscripten names its LLVM tools with a version suffix (clang-14, wasm-ld-14).
file(STRINGS ${ZIB_EMSCRIPTEN_ROOT}/.emscripten zib_llvm_version REGEX "^LLVM_ADD_VERSION")
string(REGEX MATCH "[0-9]+" zib_llvm_version "${zib_llvm_version}")
find_program(ZIB_EMSCRIPTEN_CLANG clang-${zib_llvm_version} clang REQUIRED)
get_filename_component(zib_llvm_root ${ZIB_EMSCRIPTEN_CLANG} DIRECTORY)
get_filename_component(zib_binaryen_bin ${ZIB_EMSCRIPTEN_WASM_OPT} DIRECTORY)
get_filename_component(zib_binaryen_root ${zib_binaryen_bin} DIRECTORY)

# tools/web-deps.sh builds every library of the page with one folder of its own, so that they
# share one cache of emscripten's system libraries. The page's builds share one folder in the
# user's cache, named by the tools its files name, so that those libraries are built once a
# machine rather than once a clone (emscripten's own lock keeps builds that run at once apart,
# and it builds them again when its configuration file changes).
set(zib_em_inputs "${ZIB_EMSCRIPTEN_NODE}|${ZIB_EMSCRIPTEN_PYTHON}|")
string(APPEND zib_em_inputs "${ZIB_EMSCRIPTEN_ROOT}|${zib_llvm_root}|${zib_llvm_version}|")
string(APPEND zib_em_inputs "${zib_binaryen_root}")
file(READ ${ZIB_EMSCRIPTEN_ROOT}/emscripten-version.txt zib_em_version)
string(SHA256 zib_em_key "${zib_em_inputs}|${zib_em_version}")
string(SUBSTRING ${zib_em_key} 0 16 zib_em_key)
if(DEFINED ENV{ZIB_EMSCRIPTEN_DIR})
  set(zib_em_dir $ENV{ZIB_EMSCRIPTEN_DIR})
elseif(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(zib_em_dir $ENV{XDG_CACHE_HOME}/zib/emscripten-${zib_em_key})
elseif(IS_ABSOLUTE "$ENV{HOME}")
  set(zib_em_dir $ENV{HOME}/.cache/zib/emscripten-${zib_em_key})
else()
  set(zib_em_dir ${CMAKE_BINARY_DIR}/emscripten)
endif()

# zib_em_file(NAME CONTENT [PERMISSIONS...]): the file written once, whole (a build that runs at
# once may be reading it), through a name of its own and a rename.
function(zib_em_file name content)
  if(EXISTS ${zib_em_dir}/${name})
    file(READ ${zib_em_dir}/${name} written)
    if(written STREQUAL content)
      return()
    endif()
  endif()
  string(RANDOM LENGTH 12 tag)
  file(WRITE ${zib_em_dir}/${name}.${tag} "${content}")
  if(ARGN)
    file(CHMOD ${zib_em_dir}/${name}.${tag} FILE_PERMISSIONS ${ARGN})
  endif()
  file(RENAME ${zib_em_dir}/${name}.${tag} ${zib_em_dir}/${name})
endfunction()
set(zib_em_program OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)

# This machine's node may not be Debian's, and so may not look for modules in /usr/share/nodejs,
# where Debian's emscripten finds acorn: the wrapper adds that folder.
zib_em_file(node
            "#!/bin/sh\nNODE_PATH=/usr/share/nodejs\${NODE_PATH:+:\$NODE_PATH} exec '${ZIB_EMSCRIPTEN_NODE}' \"\$@\"\n"
            ${zib_em_program})
string(CONCAT zib_em_config
       "# Written by web/emscripten-toolchain.cmake.\n"
       "LLVM_ROOT = '${zib_llvm_root}'\n"
       "LLVM_ADD_VERSION = '${zib_llvm_version}'\n"
       "CLANG_ADD_VERSION = '${zib_llvm_version}'\n"
       "BINARYEN_ROOT = '${zib_binaryen_root}'\n"
       "NODE_JS = '${zib_em_dir}/node'\n"
       "CACHE = '${zib_em_dir}/cache'\n"
       "FROZEN_CACHE = False\n")
zib_em_file(config "${zib_em_config}")
foreach(tool IN ITEMS emcc em++ emar emranlib)
  zib_em_file(${tool}
              "#!/bin/sh\nunset EM_CACHE EMCC_CFLAGS\nEM_CONFIG='${zib_em_dir}/config' exec '${ZIB_EMSCRIPTEN_PYTHON}' '${ZIB_EMSCRIPTEN_ROOT}/${tool}.py' \"\$@\"\n"
              ${zib_em_program})
endforeach()

set(CMAKE_C_COMPILER ${zib_em_dir}/emcc CACHE FILEPATH "emcc of the web build")
set(CMAKE_CXX_COMPILER ${zib_em_dir}/em++ CACHE FILEPATH "em++ of the web build")
set(CMAKE_AR ${zib_em_dir}/emar CACHE FILEPATH "emar of the web build")
set(CMAKE_RANLIB ${zib_em_dir}/emranlib CACHE FILEPATH "emranlib of the web build")
set(EMSCRIPTEN_ROOT_PATH ${ZIB_EMSCRIPTEN_ROOT})
include(${ZIB_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# The libraries' own configure checks (CheckTypeSize among them) run what they compiled under node;
# set after emscripten's platform file.
if(DEFINED ENV{ZIB_EMSCRIPTEN_DIR})
  set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/emscripten-wasm-executables.cmake)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${zib_em_dir}/node CACHE FILEPATH "node of the web build")
endif()
