#!/usr/bin/env bash
# Cross-builds libsndfile and libsoxr for Windows from Debian's source packages, with mingw-w64,
# into a prefix of the build (build/mingw-deps/prefix by default), as DLLs that ship beside
# zib.exe, so that a user may replace any of them with a build of their own (the LGPL's terms
# for libsndfile, libsoxr, libmpg123 and LAME). libsndfile is built with the codec libraries that
# Debian builds it with, each cross-built from its Debian source package too: libogg, libvorbis,
# libFLAC and libopus (FLAC, Ogg Vorbis and Opus), mpg123 and LAME (MP3, read and written).
# The prefix is kept in the user's cache (${XDG_CACHE_HOME:-~/.cache}/zib), to which
# build/mingw-deps/prefix (or the folder given's prefix) links, and built again only when this
# script, the toolchain or the compiler changes.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/debian-sources.sh

# In the order they are built: each after what it links.
packages=(libogg libvorbis flac opus lame mpg123 libsndfile libsoxr)
recipe=$( (cat tools/windows-deps.sh tools/debian-sources.sh cmake/mingw-w64-toolchain.cmake
    grep VERSION_CODENAME /etc/os-release; x86_64-w64-mingw32-gcc-posix -dumpfullversion) |
    sha256sum | cut -d' ' -f1)
deps_cache mingw-deps "$recipe" "${1:-build/mingw-deps}"
start=$SECONDS
debian_sources_update
debian_sources "${packages[@]}"

toolchain=$PWD/cmake/mingw-w64-toolchain.cmake
# The DLLs take GCC's runtime in, so that they need only the system's own DLLs and each other,
# and are stripped, as the zip's programs are.
common=(-G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
        -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static -s")
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
# cmake_build PACKAGE [SOURCE_SUBFOLDER] -- OPTIONS...
cmake_build() {
    local package=$1 source=$deps/src/$1/tree
    shift
    if [[ $1 != -- ]]; then source+=/$1; shift; fi
    shift
    quiet cmake -S "$source" -B "$deps/build/$package" "${common[@]}" "$@"
    quiet cmake --build "$deps/build/$package" -j8
    quiet cmake --install "$deps/build/$package"
}

# libogg's and libvorbis's export lists open with a LIBRARY line: libogg's names another DLL
# than the one built (ogg.dll for libogg.dll, so that what links it would not load), libvorbis's
# none, which GNU ld refuses. The DLL's own name serves: the lines go.
sed -i '/^LIBRARY\b/d' "$deps"/src/libogg/tree/win32/*.def "$deps"/src/libvorbis/tree/win32/*.def
cmake_build libogg -- -DINSTALL_DOCS=OFF
cmake_build libvorbis --
cmake_build flac -- -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON
# opus's upstream tarball lacks a file its CMake build includes (the default build type alone).
[[ -f $deps/src/opus/tree/opus_buildtype.cmake ]] ||
    echo '# The build type comes from the command line.' >"$deps/src/opus/tree/opus_buildtype.cmake"
cmake_build opus -- -DOPUS_STACK_PROTECTOR=OFF -DOPUS_BUILD_PROGRAMS=OFF
# LAME has no CMake build: its own configure script, for the same compiler. Its export list
# names a call that it no longer has, which ELF's linker passes over and PE's refuses.
sed -i '/^lame_init_old$/d' "$deps/src/lame/tree/include/libmp3lame.sym"
mkdir -p "$deps/build/lame"
(cd "$deps/build/lame" &&
    quiet "$deps/src/lame/tree/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
        CC=x86_64-w64-mingw32-gcc-posix LDFLAGS="-static-libgcc -s" --enable-shared --disable-static \
        --disable-frontend --disable-gtktest &&
    quiet make -j8 && quiet make install)
cmake_build mpg123 ports/cmake -- -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
# mpg123 exports its calls with 64-bit offsets alone (the _64 names), which libsndfile calls when
# the C runtime's offsets are 64-bit as well.
cmake_build libsndfile -- -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF \
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=OFF -DCMAKE_C_FLAGS=-D_FILE_OFFSET_BITS=64
cmake_build libsoxr -- -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
    -DWITH_LSR_BINDINGS=OFF
write_soxr_pc

# libsndfile must have found every codec: a build without one would convert less than Linux does.
for feature in EXTERNAL_XIPH_LIBS MPEG; do
    grep -q "^#define HAVE_$feature 1" "$deps/build/libsndfile/src/config.h" ||
        { echo "libsndfile was configured without $feature" >&2; exit 1; }
done
# Their versions, for the notices: "package version" a line.
for package in "${packages[@]}"; do
    echo "$package $(debian_version "$package")"
done >"$prefix/versions.txt"
deps_done
echo "libsndfile, libsoxr and the codecs cross-built into $prefix in $((SECONDS - start)) s"
