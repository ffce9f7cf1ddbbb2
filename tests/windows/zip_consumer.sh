#!/usr/bin/env bash
# The release zip as a Windows user meets it: cpack makes it from this build, it is unpacked
# into a fresh folder, holds what the zip's README lists and nothing of Linux's, its programs
# run from there under Wine, and consumer.c is built against it with mingw-w64 through zib.pc
# (against libzib.dll, then statically against libzib.a) and through its CMake package, each
# program run under Wine (linked with -static, as a program that ships alone is, so that the
# C++ runtime that libzib.a needs comes with it). zib.exe from the zip converts a FLAC, an Ogg
# Vorbis, an Opus and an MP3 file to the bytes that the Linux zib writes, where that is built.
# Fails on the first step that does not hold.
# zip_consumer.sh WINE BUILD_DIR SOURCE_DIR LINUX_BIN
set -euo pipefail
wine=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd) linux=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "zip: $*" >&2
    exit 1
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log") ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip=$work/package/zib-$version-win64.zip
[[ -f $zip ]] || fail "no $(basename "$zip") made: $(ls "$work/package")"
(cd "$work" && unzip -q "$zip")
top=$work/zib-$version-win64
for file in bin/zibvox.exe bin/zibfile.exe bin/unzib.exe bin/zib.exe bin/libzib.dll \
    lib/libzib.dll.a lib/libzib.a lib/zib.def include/zib.h lib/cmake/zib/zibConfig.cmake \
    lib/cmake/zib/zibProgramTargets.cmake lib/cmake/zib/zibPackAssets.cmake \
    lib/pkgconfig/zib.pc python/zib/__init__.py python/zib/_location.py README.txt \
    LICENSE.txt THIRD-PARTY-NOTICES.txt \
    doc/zibvox.1.txt doc/zibfile.1.txt doc/unzib.1.txt doc/zib.1.txt doc/zib.3.txt \
    bin/libsndfile.dll bin/libsoxr.dll bin/libFLAC.dll bin/libogg.dll bin/libvorbis.dll \
    bin/libvorbisenc.dll bin/libopus.dll bin/libmpg123.dll bin/libmp3lame-0.dll; do
    [[ -f $top/$file ]] || fail "no $file in the zip"
done
linux_only=$(cd "$top" && find . -name '*.so*' -o -name '*.gz' -o -path '*/dist-packages*' -o \
    -path '*/share/man*')
[[ -z $linux_only ]] || fail "files of Linux's in the zip: $linux_only"
# loads PROGRAM: the DLLs that PROGRAM loads (read whole, as grep -q would cut the pipe short).
loads() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'; }
# Programs and libzib.dll need Windows' own DLLs alone; zib.exe libzib.dll and the sound
# libraries beside it, which need Windows' own DLLs and each other.
own='kernel32|msvcrt|user32|advapi32|bcrypt|ws2_32|shell32|ole32|bcryptprimitives|ntdll'
for program in "$top"/bin/*.exe "$top"/bin/libzib.dll; do
    others=$(loads "$program" | grep -viE "^($own)\.dll$" || true)
    [[ $program == */zib.exe ]] &&
        others=$(grep -vxE 'libzib\.dll|libsndfile\.dll|libsoxr\.dll' <<<"$others" || true)
    [[ -z $others ]] || fail "$(basename "$program") needs $(echo $others)"
done
for library in "$top"/bin/*.dll; do
    [[ $library == */libzib.dll ]] && continue
    for needed in $(loads "$library" | grep -viE "^($own|shlwapi)\.dll$" || true); do
        [[ -f $top/bin/$needed ]] || fail "$(basename "$library") needs $needed, not in the zip"
    done
done

# The license and the notices, as the tree has them with Windows' line ends; the notices' table
# names every DLL the zip carries beside libzib.dll by its file name, and what the programs carry
# linked in (tools/third_party_notices.sh writes the notices).
for text in LICENSE THIRD-PARTY-NOTICES; do
    sed 's/$/\r/' "$source/$text" | cmp -s - "$top/$text.txt" || fail "$text.txt is not the tree's $text"
done
table=$(sed -n '/^Component  /,/^=====/p' "$top/THIRD-PARTY-NOTICES.txt")
for dll in "$top"/bin/*.dll; do
    name=$(basename "$dll")
    [[ $name == libzib.dll ]] && continue
    grep -qF -- "$name" <<<"$table" || fail "the notices' table names no $name"
done
for component in CLI11 libsndfile libsoxr mingw-w64 winpthreads "GCC runtime"; do
    grep -q "$component" <<<"$table" || fail "the notices' table names no $component"
done

# The programs, run from the zip.
printf 'zip zip zip zip zip zip zip\n' >"$work/WORDS.TXT"
(cd "$work" && "$wine" "$top/bin/zibfile.exe" WORDS.TXT >/dev/null) || fail "zibfile.exe failed"
checked=$(cd "$work" && "$wine" "$top/bin/unzib.exe" -t WORDS.TXZ | tr -d '\r')
[[ $checked == "WORDS.TXZ: ok, packed file, 28 bytes" ]] || fail "unzib.exe -t printed '$checked'"

# zib.exe from the zip converts what the Linux zib converts, to the same bytes.
if [[ -x $linux/zib ]]; then
    mkdir "$work/sounds"
    python3 "$source/tests/windows/make_sounds.py" "$work/sounds"
    cp -r "$work/sounds" "$work/sounds.linux"
    (cd "$work/sounds.linux" && "$linux/zib" pack -q ./*) || fail "the Linux zib failed"
    (cd "$work/sounds" && "$wine" "$top/bin/zib.exe" pack -q ./* >"$work/zib.log" 2>&1) ||
        fail "zib.exe failed: $(tr -d '\r' <"$work/zib.log")"
    for packed in "$work"/sounds.linux/*Z; do
        name=$(basename "$packed")
        cmp -s "$packed" "$work/sounds/$name" || fail "zib.exe's $name is not the Linux zib's"
    done
    echo "zib.exe converted $(cd "$work/sounds.linux" && ls ./*Z | wc -l) sounds to the Linux bytes"
else
    echo "zip: no Linux zib in '$linux' to compare with: the conversions are not checked" >&2
fi

# run NAME PROGRAM: run under Wine beside libzib.dll, it prints the zip's version.
run() {
    local output
    cp "$top/bin/libzib.dll" "$(dirname "$2")/"
    output=$("$wine" "$2" | tr -d '\r') || fail "$1: exit status $?: $output"
    [[ $output == "libzib $version" || $output == "libzib $version: "* ]] ||
        fail "$1 printed '$output', not 'libzib $version...'"
    echo "$1: $output"
}
cc=x86_64-w64-mingw32-gcc-posix
warnings=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
export PKG_CONFIG_LIBDIR=$top/lib/pkgconfig
[[ $(x86_64-w64-mingw32-pkg-config --modversion zib) == "$version" ]] || fail "zib.pc's version"
mkdir "$work/pc" "$work/static"
$cc "${warnings[@]}" -o "$work/pc/consumer.exe" "$source/tests/consumer/consumer.c" \
    $(x86_64-w64-mingw32-pkg-config --cflags --libs zib)
grep -qx libzib.dll <<<"$(loads "$work/pc/consumer.exe")" ||
    fail "the pkg-config build does not load libzib.dll"
run "pkg-config" "$work/pc/consumer.exe"
$cc "${warnings[@]}" -static -o "$work/static/consumer.exe" "$source/tests/consumer/consumer.c" \
    $(x86_64-w64-mingw32-pkg-config --cflags zib) "$top/lib/libzib.a" \
    $(x86_64-w64-mingw32-pkg-config --static --libs-only-l zib | sed 's/-lzib//')
! grep -qx libzib.dll <<<"$(loads "$work/static/consumer.exe")" ||
    fail "the static build loads libzib.dll"
run "libzib.a" "$work/static/consumer.exe"

cmake -S "$source/tests/consumer/cmake" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-toolchain.cmake" \
    -DCMAKE_PREFIX_PATH="$top" -DCMAKE_FIND_ROOT_PATH="$top" -DCMAKE_EXE_LINKER_FLAGS=-static \
    >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log" >&2; fail "CMake configure failed"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "CMake build failed"; }
run "find_package zib::zib" "$work/cmake/consumer.exe"
run "find_package zib::zib_static" "$work/cmake/consumer_static.exe"
