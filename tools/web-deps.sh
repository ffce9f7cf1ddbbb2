#!/usr/bin/env bash
# Builds libsndfile with the codec libraries that Debian's libsndfile is built with (libogg,
# libvorbis, libFLAC, libopus, mpg123 and LAME), and libsoxr, with emscripten from Debian's source
# packages, as static libraries that the page's conversion module links, into a prefix in the
# user's cache (${XDG_CACHE_HOME:-~/.cache}/zib), to which build/web-deps/prefix (or the folder
# given's prefix) links. The versions are the machine's own release's, the ones the native zib
# decodes and resamples with, so that the page's samples are zib's. Nothing is built again once
# the cache holds them, built by this script, toolchain and compiler as they are now.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/debian-sources.sh

# What the prefix is built by: these scripts, the toolchain files, the release and the compiler.
recipe=$( (cat tools/web-deps.sh tools/debian-sources.sh web/emscripten-toolchain.cmake \
    web/emscripten-wasm-executables.cmake; grep VERSION_CODENAME /etc/os-release;
    dpkg-query -W -f='${Version}' emscripten || true) | sha256sum | cut -d' ' -f1)
deps_cache web-deps "$recipe" "${1:-build/web-deps}"
start=$SECONDS
debian_sources_update
debian_sources libogg libvorbis flac opus mpg123 lame libsoxr libsndfile

# One folder of emcc wrappers and one cache of emscripten's system libraries for every build.
export ZIB_EMSCRIPTEN_DIR=$deps/emscripten
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
toolchain=$PWD/web/emscripten-toolchain.cmake
common=(-G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
        -DCMAKE_POLICY_VERSION_MINIMUM=3.5)
cmake_build() { # name, source folder, options...
    local name=$1 source=$2
    shift 2
    rm -rf "$deps/build/$name"
    quiet cmake -S "$source" -B "$deps/build/$name" "${common[@]}" "$@"
    quiet cmake --build "$deps/build/$name" -j8
    quiet cmake --install "$deps/build/$name"
}

autotools_build() { # name, options...
    local name=$1
    shift
    rm -rf "$deps/build/$name"
    mkdir -p "$deps/build/$name"
    (cd "$deps/build/$name" &&
        quiet "$deps/src/$name/tree/configure" --host=wasm32-unknown-none --prefix="$prefix" \
            --disable-shared --enable-static CC="$ZIB_EMSCRIPTEN_DIR/emcc" AR="$ZIB_EMSCRIPTEN_DIR/emar" \
            RANLIB="$ZIB_EMSCRIPTEN_DIR/emranlib" CFLAGS=-O2 "$@" &&
        quiet make -j8 && quiet make install)
}

# The toolchain's wrappers, written by configuring an empty project once.
mkdir -p "$deps/build/wrappers"
echo 'project(wrappers C)' >"$deps/build/wrappers/CMakeLists.txt"
quiet cmake -S "$deps/build/wrappers" -B "$deps/build/wrappers/build" "${common[@]}"

cmake_build libogg "$deps/src/libogg/tree" -DINSTALL_DOCS=OFF
cmake_build libvorbis "$deps/src/libvorbis/tree"
cmake_build flac "$deps/src/flac/tree" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
# The release tarballs of opus lack a file their CMake build includes: built by its configure.
autotools_build opus --disable-doc --disable-extra-programs --disable-stack-protector \
    --disable-rtcd --disable-intrinsics
autotools_build mpg123 --with-cpu=generic_fpu --disable-components --enable-libmpg123 \
    --disable-modules --with-default-audio=dummy
autotools_build lame --disable-frontend --disable-decoder --disable-gtktest
cmake_build libsoxr "$deps/src/libsoxr/tree" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF
write_soxr_pc
cmake_build libsndfile "$deps/src/libsndfile/tree" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=ON
grep -q '^#define HAVE_MPEG 1' "$deps/build/libsndfile/src/config.h" &&
    grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$deps/build/libsndfile/src/config.h" || {
    echo "libsndfile was built without its codec libraries: see $log" >&2
    exit 1
}
deps_done
echo "libsndfile with its codecs and libsoxr built with emscripten into $prefix in $((SECONDS - start)) s"
