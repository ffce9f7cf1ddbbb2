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

# The shared library exports the zib_ calls alone, each under the version node of the release
# that added it (ZIB_1.1, ZIB_1.2, ...), and each call of 1.1.0 to 1.3.0 also under ZIB_1, the
# one node of those releases.
exported=$(nm -D --defined-only "$libdir/libzib.so.1" | awk '$2 != "A" {print $3}')
others=$(grep -v -e '^zib_[a-z_]*@@ZIB_1\.[0-9]*$' -e '^zib_[a-z_]*@ZIB_1$' <<<"$exported" || true)
[[ -n $exported && -z $others ]] ||
    fail "libzib.so.1 exports more than zib_ calls under ZIB_1.x: $(echo $others | head -c 300)"
# ... and every call that the installed zib.h declares.
declared=$(sed -n 's/^ZIB_API .*[ *]\(zib_[a-z_]*\)(.*/\1/p' "$prefix/include/zib.h" | sort)
[[ -n $declared ]] || fail "zib.h declares no ZIB_API calls"
missing=$(comm -23 <(echo "$declared") <(sed -n 's/@@ZIB_1\.[0-9]*$//p' <<<"$exported" | sort))
[[ -z $missing ]] || fail "libzib.so.1 lacks calls of zib.h: $(echo $missing)"
old_calls=$(sed -n 's/@@ZIB_1\.[123]$//p' <<<"$exported" | sort)
unreachable=$(comm -23 <(echo "$old_calls") <(sed -n 's/@ZIB_1$//p' <<<"$exported" | sort))
[[ -n $old_calls && -z $unreachable ]] ||
    fail "calls of 1.1.0 to 1.3.0 not under ZIB_1: $(echo $unreachable)"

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

# A program built against libzib 1.2.0 (its header, and a libzib.so.1 that, like that release's,
# puts every call under ZIB_1) loads with this one and gets the bytes it asked for: zibvox -m's
# and -n's for its flags.
mkdir "$work/1.2.0"
sed -n 's/^ZIB_API [^(]*[ *]\(zib_[a-z_]*\)(.*/void \1(void) {}/p' "$here/zib-1.2.0.h" \
    >"$work/1.2.0/stand_in.c"
echo 'ZIB_1 { global: zib_*; local: *; };' >"$work/1.2.0/zib.map"
cc -shared -fPIC -o "$work/1.2.0/libzib.so.1" -Wl,-soname,libzib.so.1 \
    -Wl,--version-script="$work/1.2.0/zib.map" "$work/1.2.0/stand_in.c"
ln -s libzib.so.1 "$work/1.2.0/libzib.so"
cc "${warnings[@]}" -Wno-unused-parameter -o "$work/built_against_1_2" \
    "$here/built_against_1_2.c" -L"$work/1.2.0" -lzib
[[ $(objdump -T "$work/built_against_1_2" | grep -c '(ZIB_1) *zib_') -eq 2 ]] ||
    fail "built_against_1_2 does not ask for its calls under ZIB_1"
# A .WAV file of 1000 noisy samples behind a LIST chunk of 1000 bytes: its coded packed sound is
# larger than its stored one but not than the file, so -m keeps it coded where the smaller body
# is stored.
sound=$work/NOTES.WAV
python3 - "$sound" <<'WAVE'
import struct, sys
x, samples = 12345, bytearray()
for _ in range(1000):
    x = (x * 1103515245 + 12345) & 0x7FFFFFFF
    samples.append(x >> 23 & 0xFF)
fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
info = b"INFO" + b"x" * 996
body = (b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"LIST" + struct.pack("<I", len(info)) +
        info + b"data" + struct.pack("<I", len(samples)) + bytes(samples))
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
WAVE
LD_LIBRARY_PATH=$libdir "$work/built_against_1_2" "$sound" NOTES.WAV "$work/m.WAZ" "$work/n.WAZ" ||
    fail "built_against_1_2 failed with this libzib.so.1"
zibvox=$build/bin/zibvox
mkdir "$work/zibvox"
for option in m n; do
    cp "$sound" "$work/zibvox/NOTES.WAV"
    (cd "$work/zibvox" && "$zibvox" "-$option" NOTES.WAV >/dev/null) ||
        fail "zibvox -$option NOTES.WAV failed"
    cmp -s "$work/zibvox/NOTES.WAZ" "$work/$option.WAZ" ||
        fail "a program built against 1.2.0 did not get zibvox -$option's bytes for its flag"
    rm "$work/zibvox/NOTES.WAZ"
done
echo "built against 1.2.0: loads, and gets zibvox -m's and -n's bytes for its flags"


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
