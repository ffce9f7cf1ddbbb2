#!/usr/bin/env bash
# Times `zib pack -r` on a folder of 500 mixed asset files (text, binaries, 8-bit mono sounds,
# 16-bit stereo sounds; a few KB to a few MB each) on every core, against the same files sent
# through `xargs -P` starting zibfile, or sox then zibvox, once per file, and against
# `xargs -P gzip -6`. Prints rows in the manner of bench/compare.sh, with zib's time over each.
#
#   bench/zib_folder.sh [--keep]     --keep leaves the folder of files in build/bench/zib_folder
#   bench/zib_folder.sh --folder-only   makes the folder, keeps it and times nothing
#
# Ratios are zib's median time over the other command's, from one run of this script: 1.00 or
# less means zib took no longer. Absolute times on a shared machine are noise.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/bench"
bin="$build/bin"
jobs=$(nproc)
runs=3

keep=0
folder_only=0
for arg in "$@"; do
    case "$arg" in
    --keep) keep=1 ;;
    --folder-only) keep=1 folder_only=1 ;;
    -h | --help)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "zib_folder.sh: unknown argument $arg" >&2
        exit 2
        ;;
    esac
done

for tool in sox gzip python3 xargs; do
    command -v "$tool" >/dev/null || {
        echo "zib_folder.sh: $tool is missing (bash tools/setup.sh installs it)" >&2
        exit 1
    }
done
have_hyperfine=0
command -v hyperfine >/dev/null && have_hyperfine=1

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
for program in zib zibvox zibfile; do
    [[ -x "$bin/$program" ]] || {
        echo "zib_folder.sh: $program was not built" >&2
        exit 1
    }
done

work="$build/zib_folder"
rm -rf "$work"
mkdir -p "$work/assets"
((keep)) || trap 'rm -rf "$work"' EXIT

# --- the folder: 500 files of fixed content ------------------------------------------------------

echo "making 500 files in $work/assets" >&2
python3 - "$work/assets" <<'PY'
import math, os, random, sys
top = sys.argv[1]
rng = random.Random(20261222)
words = ("module sprite sound ring packed loader level tile palette frame script door key "
         "monster treasure wall floor light shadow music voice the of and to in").split()

def size(low, high):
    return int(math.exp(rng.uniform(math.log(low), math.log(high))))

for i in range(175):
    folder = os.path.join(top, "text", f"part{i % 7}")
    os.makedirs(folder, exist_ok=True)
    target, lines = size(4 << 10, 3 << 20), []
    total = 0
    while total < target:
        line = " ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n"
        lines.append(line)
        total += len(line)
    with open(os.path.join(folder, f"notes{i:03}.txt"), "w") as out:
        out.write("".join(lines)[:target])

for i in range(125):
    folder = os.path.join(top, "data", f"set{i % 5}")
    os.makedirs(folder, exist_ok=True)
    target = size(4 << 10, 3 << 20)
    # Records with repeating fields and some noise, as level and tile data look.
    record = bytes(rng.randrange(256) for _ in range(rng.randint(8, 64)))
    chunks, total = [], 0
    while total < target:
        chunk = record if rng.random() < 0.6 else rng.randbytes(rng.randint(1, 48))
        chunks.append(chunk)
        total += len(chunk)
    with open(os.path.join(folder, f"level{i:03}.dat"), "wb") as out:
        out.write(b"".join(chunks)[:target])

# The sounds' parameters, one a line, for sox to make: NAME RATE BITS CHANNELS SECONDS FREQUENCY
with open(os.path.join(top, "..", "sounds.txt"), "w") as plan:
    for i in range(100):
        seconds = math.exp(rng.uniform(math.log(0.2), math.log(30)))
        plan.write(f"sfx/mono{i:03}.wav {rng.choice([11025, 22050])} 8 1 {seconds:.3f} "
                   f"{rng.randint(80, 2000)}\n")
    for i in range(100):
        seconds = math.exp(rng.uniform(math.log(0.05), math.log(15)))
        plan.write(f"music/stereo{i:03}.wav 44100 16 2 {seconds:.3f} {rng.randint(80, 2000)}\n")
PY
mkdir -p "$work/assets/sfx" "$work/assets/music"
while read -r name rate bits channels seconds frequency; do
    encoding=()
    ((bits == 8)) && encoding=(-e unsigned)
    sox -R -n -r "$rate" -b "$bits" "${encoding[@]}" -c "$channels" "$work/assets/$name" \
        synth "$seconds" pluck "$frequency" synth "$seconds" sine amod 3 vol 0.8
done <"$work/sounds.txt"
count=$(find "$work/assets" -type f | wc -l)
bytes=$(find "$work/assets" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
megabytes=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}')
echo "$count files, $megabytes MB" >&2
((folder_only)) && exit 0

# --- the commands --------------------------------------------------------------------------------

# One file through the single-file programs, as a build script does it: an 8-bit mono sound to
# zibvox, a 16-bit stereo one through sox to 8-bit mono first, anything else to zibfile. Names
# are relative to the work folder, as zibvox takes a name that begins with '/' for an option.
cat >"$work/one_file.sh" <<SH
#!/usr/bin/env bash
set -e
cd "$work"
input=\$1
output="by_file/\${input#assets/}"
mkdir -p "\$(dirname "\$output")"
case "\$input" in
*/stereo*.wav)
    temporary=\$(mktemp -p scratch XXXXXX.WAV)
    sox "\$input" -b 8 -e unsigned -c 1 "\$temporary"
    "$bin/zibvox" "\$temporary" "\${output%?}Z" >/dev/null
    rm -f "\$temporary"
    ;;
*.wav) "$bin/zibvox" "\$input" "\${output%?}Z" >/dev/null ;;
*) "$bin/zibfile" "\$input" "\${output%?}Z" >/dev/null ;;
esac
SH
chmod +x "$work/one_file.sh"
mkdir -p "$work/scratch"
cp -r "$work/assets" "$work/gzip_copy"

zib_command="$bin/zib pack -r -q -f -j $jobs -o $work/by_zib $work/assets"
xargs_command="cd $work && find assets -type f -print0 | xargs -0 -P $jobs -n 1 ./one_file.sh"
gzip_command="find $work/gzip_copy -type f ! -name '*.gz' -print0 | xargs -0 -P $jobs -n 1 gzip -6 -k -f"

# Median wall time of a command over the runs, in seconds.
median_seconds() {
    local command=$1
    if ((have_hyperfine)); then
        hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/timing.csv" \
            "$command" >/dev/null
        tail -n +2 "$work/timing.csv" | awk -F, '{print $4}'
        return
    fi
    local i start end
    sh -c "$command" >/dev/null 2>&1
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        sh -c "$command" >/dev/null 2>&1
        end=$(date +%s%N)
        echo "$(((end - start) / 1000))e-6"
    done | sort -g | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

echo "timing zib, xargs and gzip on $jobs cores" >&2
zib_seconds=$(median_seconds "$zib_command")
xargs_seconds=$(median_seconds "$xargs_command")
gzip_seconds=$(median_seconds "$gzip_command")

# The three give a packed file for every input.
for folder in by_zib by_file; do
    made=$(find "$work/$folder" -type f | wc -l)
    ((made == count)) || {
        echo "zib_folder.sh: $folder holds $made files, not $count" >&2
        exit 1
    }
done

awk -v files="$count" -v mb="$megabytes" -v jobs="$jobs" -v zib="$zib_seconds" \
    -v by_file="$xargs_seconds" -v gz="$gzip_seconds" '
function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }
function row(label, t) {
    printf "%-14s %-34s %9.3f %9.2f %9s\n", files " files", label, t, (t > 0 ? mb / t : 0), ratio(zib, t)
}
BEGIN {
    printf "%-14s %-34s %9s %9s %9s\n", "folder", "command", "seconds", "MB/s", "zib / it"
    row("zib pack -r -j" jobs, zib)
    row("xargs -P" jobs " zibfile|sox+zibvox", by_file)
    row("xargs -P" jobs " gzip -6", gz)
}'
