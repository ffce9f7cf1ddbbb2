#!/usr/bin/env bash
# Cross-builds libsndfile and libsoxr for Windows from Debian's source packages, with mingw-w64,
# into a prefix of the build (build/mingw-deps/prefix by default), as static libraries that zib.exe
# links. The machine's apt lists carry no source entries: apt gets a list and a state folder of
# its own here, made from the machine's own Debian entry, and the machine's are left as they are.
# libsndfile reads WAV, AIFF, AU and its other formats by its own code; FLAC, Ogg Vorbis and Opus
# would need their libraries cross-built as well and are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

deps=${1:-build/mingw-deps}
prefix=$deps/prefix
[[ -f $prefix/lib/pkgconfig/sndfile.pc && -f $prefix/lib/pkgconfig/soxr.pc ]] && exit 0
mkdir -p "$deps/apt/lists/partial" "$deps/apt/sources" "$deps/src"
deps=$(cd "$deps" && pwd)
prefix=$deps/prefix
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

toolchain=$PWD/cmake/mingw-w64-toolchain.cmake
for package in libsoxr libsndfile; do
    rm -rf "$deps/src/$package"
    mkdir -p "$deps/src/$package"
    (cd "$deps/src/$package" && apt-get -qq "${apt_private[@]}" source --download-only "$package" >/dev/null &&
        dpkg-source -q -x ./*.dsc tree >/dev/null 2>&1)
done

# Each step's output goes to the log, shown when the step fails.
log=$deps/build.log
: >"$log"
quiet() { "$@" >>"$log" 2>&1 || { cat "$log" >&2; return 1; }; }

common=(-G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
        -DBUILD_TESTING=OFF)
quiet cmake -S "$deps/src/libsoxr/tree" -B "$deps/build/libsoxr" "${common[@]}" -DBUILD_TESTS=OFF \
      -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
quiet cmake --build "$deps/build/libsoxr" -j8
quiet cmake --install "$deps/build/libsoxr"
# libsoxr writes its pkg-config file on other systems only.
mkdir -p "$prefix/lib/pkgconfig"
soxr_version=$(sed -n 's/^Version: *//p' "$deps"/src/libsoxr/*.dsc | head -1 | cut -d- -f1)
printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
    'Name: soxr' 'Description: High quality, one-dimensional sample-rate conversion library' \
    "Version: $soxr_version" 'Libs: -L${libdir} -lsoxr' 'Cflags: -I${includedir}' \
    >"$prefix/lib/pkgconfig/soxr.pc"
quiet cmake -S "$deps/src/libsndfile/tree" -B "$deps/build/libsndfile" "${common[@]}" \
      -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
      -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
quiet cmake --build "$deps/build/libsndfile" -j8
quiet cmake --install "$deps/build/libsndfile"
echo "libsoxr and libsndfile cross-built into $prefix in $((SECONDS - start)) s"
