#!/usr/bin/env bash
# Builds libsndfile with the codec libraries that Debian's libsndfile is built with (libogg,
# libvorbis, libFLAC, libopus, mpg123 and LAME), and libsoxr, with emscripten from Debian's source
# packages, into a prefix of the build (build/web-deps/prefix by default), as static libraries that
# the page's conversion module links. The versions are the machine's own release's, the ones the
# native zib decodes and resamples with, so that the page's samples are zib's. Nothing is built
# again once the prefix holds them all, built by this script and toolchain as they are now. The machine's apt lists carry no source entries: apt gets
# a list and a state folder of its own here, made from the machine's own Debian entry.
set -euo pipefail
cd "$(dirname "$0")/.."

deps=${1:-build/web-deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix=$deps/prefix
# What the prefix was built by: this script and the toolchain files.
recipe=$(cat tools/web-deps.sh web/emscripten-toolchain.cmake web/emscripten-wasm-executables.cmake | sha256sum | cut -d' ' -f1)
[[ -f $prefix/.complete && $(cat "$prefix/.complete") == "$recipe" ]] && exit 0
rm -rf "$prefix"
mkdir -p "$deps/apt/lists/partial" "$deps/apt/sources" "$deps/src" "$prefix/lib/pkgconfig"
start=$SECONDS

# The source entry: the URIs, suites and key of the machine's entry for Debian's main archive.
machine_entry=$(grep -l -s 'debian-archive-keyring' /etc/apt/sources.list.d/*.sources | head -1 || true)
if [[ -n $machine_entry ]]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /URIs: *[^ ]*debian[^-]/ && !/debian-security/ { sub(/Types: *[^\n]*/, "Types: deb-src"); print; exit }' \
        "$machine_entry" >"$deps/apt/sources/debian-src.sources"
fi
if [[ ! -s $deps/apt/sources/debian-src.sources ]]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" >"$deps/apt/sources/debian-src.sources"
fi
apt_private=(-o "Dir::Etc::SourceParts=$deps/apt/sources" -o Dir::Etc::SourceList=/dev/null
             -o "Dir::State::Lists=$deps/apt/lists" -o Dir::Cache::srcpkgcache=
             -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get -qq "${apt_private[@]}" update

# Each source package unpacked with Debian's patches applied, as Debian builds it.
sources=(libogg libvorbis flac opus mpg123 lame libsoxr libsndfile)
for package in "${sources[@]}"; do
    [[ -d $deps/src/$package/tree ]] && continue
    rm -rf "$deps/src/$package"
    mkdir -p "$deps/src/$package"
    # The archive's mirror may lack an upstream signature (.asc) that the .dsc lists; the .dsc's
    # own checksums of the tarballs are still checked.
    (cd "$deps/src/$package" && { apt-get -qq "${apt_private[@]}" source --download-only "$package" >/dev/null 2>&1 ||
        ls ./*.dsc ./*.orig.tar.* >/dev/null; } && dpkg-source -q --no-check -x ./*.dsc tree >/dev/null 2>&1)
done

# Each step's output goes to the log, shown when the step fails.
log=$deps/build.log
: >"$log"
quiet() { "$@" >>"$log" 2>&1 || { tail -60 "$log" >&2; return 1; }; }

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
# libsoxr writes its pkg-config file on other systems only.
soxr_version=$(sed -n 's/^Version: *//p' "$deps"/src/libsoxr/*.dsc | head -1 | cut -d- -f1)
printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
    'Name: soxr' 'Description: High quality, one-dimensional sample-rate conversion library' \
    "Version: $soxr_version" 'Libs: -L${libdir} -lsoxr' 'Cflags: -I${includedir}' \
    >"$prefix/lib/pkgconfig/soxr.pc"
cmake_build libsndfile "$deps/src/libsndfile/tree" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=ON
grep -q '^#define HAVE_MPEG 1' "$deps/build/libsndfile/src/config.h" &&
    grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$deps/build/libsndfile/src/config.h" || {
    echo "libsndfile was built without its codec libraries: see $log" >&2
    exit 1
}
echo "$recipe" >"$prefix/.complete"
echo "libsndfile with its codecs and libsoxr built with emscripten into $prefix in $((SECONDS - start)) s"
