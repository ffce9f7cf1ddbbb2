#!/usr/bin/env bash
# The Windows programs, run under Wine, write the very bytes that the Linux programs write and
# print the same console text (CR LF read as LF): zibvox in each of its modes on every sound,
# zibfile on every file, unzib on everything they packed and on the packed samples; the files
# are the example, the sample files and a few MB of real files (the Windows build's own). Then
# zib packs a folder of them, with sounds that sox makes in the formats it converts, and checks
# and unpacks what it packed.
# same_bytes.sh WINE WINDOWS_BIN LINUX_BIN SOURCE_DIR
set -euo pipefail
trap 'echo "same_bytes.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR
wine=$1 windows=$2 linux=$3 source=$4
for program in zibvox zibfile unzib; do
    if [[ ! -x $linux/$program ]]; then
        echo "No Linux $program in $linux: build the release preset first."
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
# Upper-case names, as zibvox writes its outputs in upper case and finds inputs regardless.
inputs=()
add_input() { # add_input FILE NAME
    cp "$1" "$work/linux/$2"
    cp "$1" "$work/windows/$2"
    inputs+=("$2")
}
add_input "$source/examples/BELL.WAV" BELL.WAV
for sample in "$source"/tests/samples/*; do
    name=$(basename "$sample")
    [[ $name == *.cpp || $name == *.txt || $name == *.md || $name == CMakeLists.txt ]] && continue
    add_input "$sample" "$(tr a-z A-Z <<<"$name")"
done
for real in "$windows"/{zibvox,zibfile,unzib,zib}.exe "$windows"/libzib.dll; do
    [[ -f $real ]] || continue
    name=$(basename "$real" | tr a-z A-Z | tr . _).BIN
    add_input "$real" "$name"
done

compared=0
differ=()
# run NAME PROGRAM ARGS...: runs both builds' PROGRAM in their folders, the console kept as NAME.
# The time that zib's summary gives is the one figure that differs.
run() {
    local name=$1 program=$2
    shift 2
    (cd "$work/linux" && "$linux/$program" "$@" 2>&1 </dev/null |
        perl -pe 's/^(zib: .*); [0-9.]+ s$/$1/' >"../$name.linux") || true
    (cd "$work/windows" && "$wine" "$windows/$program.exe" "$@" 2>&1 </dev/null |
        perl -pe 's/\r\n/\n/g; s/^(zib: .*); [0-9.]+ s$/$1/' >"../$name.windows") || true
    compared=$((compared + 1))
    cmp -s "$work/$name.linux" "$work/$name.windows" || differ+=("console of $program $*")
}

for input in "${inputs[@]}"; do
    case $input in
    *.WAV | *.SND | *.SFR | *.SOU)
        for mode in "" -n -m; do
            stem=${input%.*}${mode}
            run "$stem.zibvox" zibvox $mode "$input" "$stem.PKZ"
        done
        ;;
    *Z) run "$input.unzib" unzib -f "$input" "$input.OUT" ;;
    *) run "$input.zibfile" zibfile "$input" ;;
    esac
done
# What they packed, unpacked again.
for packed in "$work"/linux/*.PKZ "$work"/linux/*.BIZ "$work"/linux/BELL.WAZ; do
    [[ -f $packed ]] || continue
    name=$(basename "$packed")
    run "$name.unzib" unzib -f "$name" "$name.OUT"
done

# zib on a tree of its own, where both builds have it.
if [[ -x $linux/zib && -f $windows/zib.exe ]]; then
    tree=$work/linux/TREE
    mkdir -p "$tree/SOUNDS" "$tree/FILES"
    cp "$source/examples/BELL.WAV" "$source/tests/samples/TONE.SOU" "$tree/SOUNDS/"
    cp "$source/tests/samples/PROSE.TXT" "$windows/libzib.dll" "$tree/FILES/"
    if command -v sox >/dev/null; then
        for format in wav aiff au; do
            sox -n -r 22050 -b 16 "$tree/SOUNDS/SINE.${format^^}" synth 0.5 sine 440 vol 0.5
        done
    fi
    cp -r "$tree" "$work/windows/TREE"
    run zib.pack zib pack -r TREE --manifest MANIFEST.JSON
    run zib.test zib test -r TREE
    run zib.manifest zib test --manifest MANIFEST.JSON
    run zib.unpack zib unpack -o UNPACKED -r TREE
fi

# Every file that either side wrote, in every folder.
files_of() { (cd "$1" && find . -type f | sort); }
if [[ $(files_of "$work/linux") != $(files_of "$work/windows") ]]; then
    differ+=("the names written: $(diff <(files_of "$work/linux") <(files_of "$work/windows") |
        grep '^[<>]' | tr '\n' ' ')")
fi
files=0
while read -r name; do
    [[ -f $work/windows/$name ]] || continue
    files=$((files + 1))
    cmp -s "$work/linux/$name" "$work/windows/$name" || differ+=("$name")
done < <(files_of "$work/linux")
bytes=$(find "$work/linux" -type f -exec cat {} + | wc -c)
echo "$files files ($bytes bytes) and $compared console texts compared."
if ((${#differ[@]})); then
    printf 'Different: %s\n' "${differ[@]}"
    exit 1
fi
echo "All the same."
