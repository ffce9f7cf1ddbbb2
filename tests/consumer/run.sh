#!/usr/bin/env bash
# tests/consumer/run.sh BUILD_DIR: libzib as another project meets it. BUILD_DIR is installed
# into a fresh prefix; consumer.c is built from there with the flags of pkg-config (against
# libzib.so, then statically against libzib.a) and by the CMake project in cmake/ (zib::zib and
# zib::zib_static), and each program is run; so is the README's example, examples/pack_buffer.c.
# Fails on the first step that does not hold.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "consumer: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
[[ -f $prefix/include/zib.h ]] || fail "no include/zib.h under the prefix"
pc=$(find "$prefix" -path '*/pkgconfig/zib.pc')
[[ -n $pc ]] || fail "no pkgconfig/zib.pc under the prefix"
export PKG_CONFIG_PATH=${pc%/zib.pc}
libdir=$(pkg-config --variable=libdir zib)
version=$(pkg-config --modversion zib)
[[ $libdir == "$prefix"/* ]] || fail "zib.pc gives the libdir $libdir, outside $prefix"
for file in libzib.so libzib.so.1 "libzib.so.$version" libzib.a; do
    [[ -e $libdir/$file ]] || fail "no $file in $libdir"
done
[[ -f $libdir/cmake/zib/zibConfig.cmake && -f $libdir/cmake/zib/zibConfigVersion.cmake ]] ||
    fail "no CMake package in $libdir/cmake/zib"

# The shared library exports the zib_ calls alone, each under the version node ZIB_1.
exported=$(nm -D --defined-only "$libdir/libzib.so.1" | awk '$2 != "A" {print $3}')
others=$(grep -v '^zib_[a-z_]*@@ZIB_1$' <<<"$exported" || true)
[[ -n $exported && -z $others ]] ||
    fail "libzib.so.1 exports more than zib_ calls of ZIB_1: $(echo $others | head -c 300)"
# ... and every call that the installed zib.h declares.
declared=$(sed -n 's/^ZIB_API .*[ *]\(zib_[a-z_]*\)(.*/\1/p' "$prefix/include/zib.h" | sort)
[[ -n $declared ]] || fail "zib.h declares no ZIB_API calls"
missing=$(comm -23 <(echo "$declared") <(sed 's/@@ZIB_1$//' <<<"$exported" | sort))
[[ -z $missing ]] || fail "libzib.so.1 lacks calls of zib.h: $(echo $missing)"

# run NAME PROGRAM: the program succeeds and prints the installed version, and the same line
# as every other build of it.
first_output=
run() {
    local output
    output=$("$2") || fail "$1: exit status $?: $output"
    [[ $output == "libzib $version" || $output == "libzib $version: "* ]] ||
        fail "$1 printed '$output', not 'libzib $version...'"
    [[ -z $first_output || $output == "$first_output" ]] ||
        fail "$1 printed '$output', but the first build '$first_output'"
    first_output=$output
    echo "$1: $output"
}

# needs PROGRAM: the libzib that PROGRAM loads, if any.
needs() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(libzib[^]]*\)\].*/\1/p'
}

warnings=(-std=c99 -Wall -Wextra -Wpedantic -Werror)

# pkg-config, shared: linked against the prefix's libzib.so.1, found there through the rpath.
cc "${warnings[@]}" -o "$work/consumer_pc" "$here/consumer.c" $(pkg-config --cflags --libs zib) \
    -Wl,-rpath,"$libdir"
[[ $(needs "$work/consumer_pc") == libzib.so.1 ]] || fail "consumer_pc does not load libzib.so.1"
run "pkg-config" "$work/consumer_pc"

# pkg-config --static: libzib.a and the libraries it names are all the program needs.
cc "${warnings[@]}" -static -o "$work/consumer_static" "$here/consumer.c" \
    $(pkg-config --static --cflags --libs zib)
[[ -z $(needs "$work/consumer_static") ]] || fail "consumer_static loads a libzib"
run "pkg-config --static" "$work/consumer_static"

# The CMake package.
cmake -S "$here/cmake" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" || { cat "$work/cmake.log" >&2; fail "CMake configure failed"; }
cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log" >&2; fail "CMake build failed"; }
[[ $(needs "$work/cmake-build/consumer") == libzib.so.1 ]] || fail "zib::zib is not libzib.so.1"
[[ -z $(needs "$work/cmake-build/consumer_static") ]] || fail "zib::zib_static loads a libzib"
run "find_package zib::zib" "$work/cmake-build/consumer"
run "find_package zib::zib_static" "$work/cmake-build/consumer_static"

# The README's example, as a reader of the README builds it.
cc "${warnings[@]}" -o "$work/pack_buffer" "$here/../../examples/pack_buffer.c" \
    $(pkg-config --cflags --libs zib) -Wl,-rpath,"$libdir"
output=$("$work/pack_buffer") || fail "pack_buffer: exit status $?: $output"
[[ $output == "libzib $version: 64 bytes packed into "*", 64 unpacked, the same" ]] ||
    fail "pack_buffer printed '$output'"
echo "pack_buffer: $output"
