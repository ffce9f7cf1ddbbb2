# For tools/web-deps.sh's builds of the page's libraries: the executables that their configure
# checks run under node carry their WebAssembly inside, as this emscripten's glue fetches a
# separate .wasm by a URL that node's fetch refuses.
set(CMAKE_EXE_LINKER_FLAGS_INIT -sSINGLE_FILE=1)
