#!/usr/bin/env bash
# The Windows programs, run under Wine, write the very bytes that the Linux programs write and
# print the same console text (CR LF read as LF): zibvox in each of its modes on every sound,
# zibfile on every file, unzib on everything they packed and on the packed samples; the files
# are the example, the sample files and a few MB of real files (the Windows build's own).
# same_bytes.sh WINE WINDOWS_BIN LINUX_BIN SOURCE_DIR
set -euo pipefail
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
for real in "$windows"/*.exe "$windows"/*.dll; do
    name=$(basename "$real" | tr a-z A-Z | tr . _).BIN
    add_input "$real" "$name"
done

compared=0
differ=()
# run NAME PROGRAM ARGS...: runs both builds' PROGRAM in their folders, the console kept as NAME.
run() {
    local name=$1 program=$2
    shift 2
    (cd "$work/linux" && "$linux/$program" "$@" >"../$name.linux" 2>&1 </dev/null) || true
    (cd "$work/windows" && "$wine" "$windows/$program.exe" "$@" 2>&1 </dev/null |
        perl -pe 's/\r\n/\n/g' >"../$name.windows") || true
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

# Every file that either side wrote.
for file in "$work"/linux/* "$work"/windows/*; do
    name=$(basename "$file")
    [[ -f $work/linux/$name && -f $work/windows/$name ]] || {
        differ+=("$name is on one side only")
        continue
    }
done
files=0
for file in "$work"/linux/*; do
    name=$(basename "$file")
    [[ -f $work/windows/$name ]] || continue
    files=$((files + 1))
    cmp -s "$file" "$work/windows/$name" || differ+=("$name")
done
bytes=$(cat "$work"/linux/* | wc -c)
echo "$files files ($bytes bytes) and $compared console texts compared."
if ((${#differ[@]})); then
    printf 'Different: %s\n' "${differ[@]}"
    exit 1
fi
echo "All the same."
