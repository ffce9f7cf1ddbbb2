#!/usr/bin/env bash
# Times zibfile, zibvox and unzib as whole processes against gzip and lz4 on the benchmark
# corpus, drawn and real (bench/real_corpus.sh), all in one run, and prints one table: MB/s, time
# ratios against the peers, peak memory; then, for each program against its peer, the geometric
# mean and the worst of its ratios; then the sizes of zibfile's packed files beside the smallest
# parse's (bench/pack_with), with gzip -9 and xz -9 for reference; then zibfile's coder with threads
# against gzip -6 and against itself on one core, with CPU time (bench/zibfile_threads.sh); last,
# zib on a folder of 500 mixed assets on every core against one process per file
# (bench/zib_folder.sh).
#
#   bench/compare.sh [--large]     --large adds the 100 MB text and sound files
#
# Ratios are this program's median time over the peer's, measured minutes apart on the same
# files: below 1.0 the program is faster. Absolute times on a shared machine are noise.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/bench"
corpus="$build/corpus"
bin="$build/bin"

large=0
for arg in "$@"; do
    case "$arg" in
    --large) large=1 ;;
    -h | --help)
        sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "compare.sh: unknown argument $arg" >&2
        exit 2
        ;;
    esac
done

# Runs per measurement. The commands of one file take turns in rounds, so that a change in the
# machine's load during the run touches every command alike; each command's figure is the
# median over its rounds. The warm-up runs (first round only) fill the caches.
rounds=3
warmup=2
runs_per_round=3
slow_warmup=1
slow_runs_per_round=1

# --- tools ---------------------------------------------------------------------------------------

need_packages=()
command -v hyperfine >/dev/null || need_packages+=(hyperfine)
[[ -x /usr/bin/time ]] || need_packages+=(time)
command -v gzip >/dev/null || need_packages+=(gzip)
command -v lz4 >/dev/null || need_packages+=(lz4)
command -v xz >/dev/null || need_packages+=(xz-utils)
command -v cmake >/dev/null || need_packages+=(cmake)
command -v ninja >/dev/null || need_packages+=(ninja-build)
command -v g++ >/dev/null || need_packages+=(g++)
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed" ||
    need_packages+=(libbenchmark-dev)
if ((${#need_packages[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing ${need_packages[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_packages[@]}" >/dev/null
    else
        echo "compare.sh: missing ${need_packages[*]} (run as root to install them)" >&2
    fi
fi
have_hyperfine=0
if command -v hyperfine >/dev/null && [[ -z ${COMPARE_WITHOUT_HYPERFINE:-} ]]; then
    have_hyperfine=1
fi
have_time=0
[[ -x /usr/bin/time ]] && have_time=1

# --- build and corpus ----------------------------------------------------------------------------

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

for program in zibfile zibvox unzib make_corpus pack_with; do
    [[ -x "$bin/$program" ]] || echo "note: $program was not built; its rows are left out"
done

mkdir -p "$corpus"
# binary.bin is made of programs that the LZSS work does not change, so that it stays the same
# file while the coder is being made faster.
binary_sources=("$bin/make_corpus")
[[ -x "$bin/zibvox" ]] && binary_sources+=("$bin/zibvox")
large_flag=()
((large)) && large_flag=(--large)
"$bin/make_corpus" "$corpus" "${large_flag[@]}" "${binary_sources[@]}" >/dev/null

files=(text.txt binary.bin random.bin runs.bin sound.wav deep.bin)
sounds=(sound.wav)
if ((large)); then
    files+=(text_large.txt sound_large.wav)
    sounds+=(sound_large.wav)
fi
# The real files: the machine's own, a kind it lacks is skipped with a line saying so.
real_files=(real_headers.h real_man.roff real_python.py real_markup.xml real_json.json real_png.png
    real_libs.so real_changes.txt)
rm -f "${real_files[@]/#/$corpus/}"
skipped=$(bash "$root/bench/real_corpus.sh" "$corpus" | grep '^skipped' || true)
[[ -n $skipped ]] && echo "$skipped"
for file in "${real_files[@]}"; do
    [[ -f "$corpus/$file" ]] && files+=("$file")
done

work=$(mktemp -d "$build/compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- measuring -----------------------------------------------------------------------------------

# One row per measured command: FILE|LABEL|SECONDS|PEAK_KB
results="$work/results"
: >"$results"
# One row per file: FILE|BYTES|ZIBFILE|SMALLEST|WHOLE_RING|GZIP_9|XZ_9, packed sizes in bytes
sizes="$work/sizes"
: >"$sizes"

q() { printf '%q' "$1"; }

# Peak resident memory of one run, in KB. The command line is expanded here, so that
# /usr/bin/time starts the program itself (no shell in between to add its own memory).
peak_kb() {
    if ((!have_time)); then
        echo "-"
        return
    fi
    local report="$work/time.txt"
    eval "/usr/bin/time -v -o $(q "$report") $1" >/dev/null 2>&1 || true
    awk -F': *' '/Maximum resident set size/ {print $2}' "$report"
}

# The median of numbers given one a line.
median() {
    sort -g | awk '{t[NR] = $1} END {printf "%.6f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'
}

# Wall times of `count` runs of a command after `warm` untimed ones, in seconds, one a line
# (when hyperfine is missing).
run_times() {
    local command=$1 warm=$2 count=$3 i start end
    for ((i = 0; i < warm + count; i++)); do
        start=$(date +%s%N)
        if ! sh -c "$command" >/dev/null 2>&1; then
            echo "compare.sh: failed: $command" >&2
            return 1
        fi
        end=$(date +%s%N)
        if ((i >= warm)); then echo "$(((end - start) / 1000))e-6"; fi
    done
}

# Times the labelled commands of one file in rounds, then measures their peak memory.
# Arguments: FILE LABEL COMMAND [LABEL COMMAND ...]
measure() {
    local file=$1
    shift
    local labels=() commands=() warm=$warmup count=$runs_per_round
    while (($#)); do
        labels+=("$1")
        commands+=("$2")
        shift 2
    done
    if [[ $file == deep.bin || $file == *_large.* ]]; then
        warm=$slow_warmup
        count=$slow_runs_per_round
    fi
    echo "timing $file: ${labels[*]}" >&2
    local round i times="$work/times"
    rm -f "$times".*
    for ((round = 0; round < rounds; round++)); do
        if ((have_hyperfine)); then
            local arguments=() medians=()
            for i in "${!labels[@]}"; do arguments+=(-n "${labels[$i]}" "${commands[$i]}"); done
            if ! hyperfine --style none --warmup "$warm" --runs "$count" \
                --export-csv "$work/hyperfine.csv" "${arguments[@]}" >"$work/hyperfine.log" 2>&1; then
                cat "$work/hyperfine.log" >&2
                echo "compare.sh: a command failed while timing $file" >&2
                exit 1
            fi
            # Columns: command,mean,stddev,median,user,system,min,max, in the order given.
            mapfile -t medians < <(tail -n +2 "$work/hyperfine.csv" | awk -F, '{print $4}')
            for i in "${!labels[@]}"; do echo "${medians[$i]}" >>"$times.$i"; done
        else
            for i in "${!labels[@]}"; do
                run_times "${commands[$i]}" "$warm" "$count" >>"$times.$i" || exit 1
            done
        fi
        warm=0
    done
    for i in "${!labels[@]}"; do
        echo "$file|${labels[$i]}|$(median <"$times.$i")|$(peak_kb "${commands[$i]}")" >>"$results"
    done
}

# Packed forms that the decoders read, made once before the timing. A program that hangs or
# fails here would make every figure meaningless, so each run is bounded and checked, and the
# reader must give every packed file back byte for byte.
# The inputs are named relative to the corpus folder: zibvox takes a name that begins with '/'
# for an option.
cd "$corpus"
limit=600
check_run() {
    local what=$1
    shift
    if ! timeout "$limit" "$@" >/dev/null 2>&1; then
        echo "compare.sh: $what failed or took more than $limit s" >&2
        exit 1
    fi
}
for file in "${files[@]}"; do
    gzip -6 -c "$file" >"$work/$file.gz"
    lz4 -q -c "$file" >"$work/$file.lz4"
    if [[ -x "$bin/zibfile" ]]; then
        check_run "zibfile on $file" "$bin/zibfile" "$file" "$work/$file.zf"
        if [[ -x "$bin/unzib" ]]; then
            check_run "unzib on $file.zf" "$bin/unzib" -f "$work/$file.zf" "$work/back"
            cmp -s "$work/back" "$file" || {
                echo "compare.sh: zibfile and unzib do not give $file back" >&2
                exit 1
            }
        fi
    fi
    if [[ -f "$work/$file.zf" && -x "$bin/pack_with" && -x "$bin/unzib" ]]; then
        for parse in smallest smallest_whole_ring; do
            check_run "pack_with $parse on $file" "$bin/pack_with" "$parse" "$file" "$work/$file.$parse"
            check_run "unzib on $file.$parse" "$bin/unzib" -f "$work/$file.$parse" "$work/back"
            cmp -s "$work/back" "$file" || {
                echo "compare.sh: pack_with $parse and unzib do not give $file back" >&2
                exit 1
            }
        done
        echo "$file|$(stat -c %s "$file")|$(stat -c %s "$work/$file.zf")|$(stat -c %s "$work/$file.smallest")|$(stat -c %s "$work/$file.smallest_whole_ring")|$(gzip -9 -c "$file" | wc -c)|$(xz -9 -T1 -c "$file" | wc -c)" >>"$sizes"
    fi
done
for file in "${sounds[@]}"; do
    if [[ -x "$bin/zibvox" ]]; then
        check_run "zibvox on $file" "$bin/zibvox" "$file" "$work/$file.zv"
    fi
done
rm -f "$work/back"

# The packers write $out and unzib $out.unpacked: unzib never replaces a packed file.
out="$work/out"
for file in "${files[@]}"; do
    in=$(q "$file")
    set -- \
        "gzip -6" "gzip -6 -c $in > $(q "$out")" \
        "gzip -1" "gzip -1 -c $in > $(q "$out")" \
        "gzip -d" "gzip -d -c $(q "$work/$file.gz") > $(q "$out")" \
        "lz4" "lz4 -q -c $in > $(q "$out")" \
        "lz4 -d" "lz4 -q -d -c $(q "$work/$file.lz4") > $(q "$out")"
    if [[ -x "$bin/zibfile" ]]; then
        set -- "$@" "zibfile" "$(q "$bin/zibfile") $in $(q "$out")"
    fi
    if [[ -f "$work/$file.zf" && -x "$bin/unzib" ]]; then
        set -- "$@" "unzib" "$(q "$bin/unzib") -f $(q "$work/$file.zf") $(q "$out.unpacked")"
    fi
    if [[ -f "$work/$file.smallest" ]]; then
        set -- "$@" "smallest" "$(q "$bin/pack_with") smallest $in $(q "$out")" \
            "smallest wide" "$(q "$bin/pack_with") smallest_whole_ring $in $(q "$out")"
    fi
    if [[ " ${sounds[*]} " == *" $file "* && -x "$bin/zibvox" ]]; then
        set -- "$@" "zibvox" "$(q "$bin/zibvox") $in $(q "$out")"
        if [[ -f "$work/$file.zv" && -x "$bin/unzib" ]]; then
            set -- "$@" "unzib (sound)" "$(q "$bin/unzib") -f $(q "$work/$file.zv") $(q "$out.unpacked")"
        fi
    fi
    measure "$file" "$@"
done

# --- the table -----------------------------------------------------------------------------------

echo
if ((have_hyperfine)); then
    echo "Times: $rounds rounds of $runs_per_round runs by hyperfine after $warmup warm-up ($slow_runs_per_round after $slow_warmup for deep.bin and the large files), the median of the rounds' medians."
else
    echo "Times: $rounds rounds of $runs_per_round runs after $warmup warm-up ($slow_runs_per_round after $slow_warmup for deep.bin and the large files), the median of all runs (hyperfine missing)."
fi
echo "Ratios: the program's time over the peer's (<= 1.00: as fast or faster). MB/s of the unpacked file."
echo
awk -F'|' -v corpus="$corpus" '
function size_of(file,    command, line) {
    if (!(file in sizes)) {
        command = "stat -c %s \"" corpus "/" file "\""
        command | getline line
        close(command)
        sizes[file] = line
    }
    return sizes[file]
}
function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }
{
    files[$1] = 1
    if (!($1 in order)) { order[$1] = ++file_count; file_at[file_count] = $1 }
    key = $1 SUBSEP $2
    seconds[key] = $3
    peak[key] = $4
    row_count[$1]++
    label_at[$1, row_count[$1]] = $2
}
END {
    printf "%-16s %-14s %9s %9s %9s %9s %9s %10s\n", "file", "program", "MB/s", "x gzip-6", "x gzip-1", "x gzip-d", "x lz4", "peak KB"
    for (f = 1; f <= file_count; f++) {
        file = file_at[f]
        megabytes = size_of(file) / 1048576
        for (r = 1; r <= row_count[file]; r++) {
            label = label_at[file, r]
            t = seconds[file, label]
            g6 = g1 = gd = l4 = "-"
            if (label == "zibfile") {
                g6 = ratio(t, seconds[file, "gzip -6"])
                g1 = ratio(t, seconds[file, "gzip -1"])
                l4 = ratio(t, seconds[file, "lz4"])
            } else if (label == "zibvox") {
                g1 = ratio(t, seconds[file, "gzip -1"])
                l4 = ratio(t, seconds[file, "lz4"])
            } else if (label ~ /^unzib/) {
                gd = ratio(t, seconds[file, "gzip -d"])
                l4 = ratio(t, seconds[file, "lz4 -d"])
            }
            printf "%-16s %-14s %9.2f %9s %9s %9s %9s %10s\n", file, label, (t > 0 ? megabytes / t : 0), g6, g1, gd, l4, peak[file, label]
        }
    }
    text = seconds["text.txt", "zibfile"]
    deep = seconds["deep.bin", "zibfile"]
    if (text > 0 && deep > 0) {
        text_rate = size_of("text.txt") / 1048576 / text
        deep_rate = size_of("deep.bin") / 1048576 / deep
        printf "\nzibfile on deep.bin: %.2f MB/s beside text.txt %.2f MB/s: text is %.1f times as fast (allowed: 20)\n", deep_rate, text_rate, text_rate / deep_rate
    }
}' "$results"
echo
echo "x lz4 is against lz4 -d for the unzib rows. unzib (sound) reads zibvox's output and writes a .WAV."
[[ -x "$bin/unzib" ]] || echo "unzib was not built: no reader rows."
# The last line: each program against the peer of its targets, over every file it ran on.
awk -F'|' '
{
    seconds[$1, $2] = $3
    if (!($1 in seen)) { seen[$1] = 1; file_at[++file_count] = $1 }
}
function add(name, file, t, peer_time,    r) {
    if (t <= 0 || peer_time <= 0) return
    r = t / peer_time
    logs[name] += log(r)
    count[name]++
    if (!(name in worst) || r > worst[name]) { worst[name] = r; worst_file[name] = file }
}
END {
    for (f = 1; f <= file_count; f++) {
        file = file_at[f]
        add("zibfile / gzip -6", file, seconds[file, "zibfile"], seconds[file, "gzip -6"])
        add("unzib / lz4 -d", file, seconds[file, "unzib"], seconds[file, "lz4 -d"])
        add("unzib / lz4 -d", file " (sound)", seconds[file, "unzib (sound)"], seconds[file, "lz4 -d"])
        add("zibvox / lz4", file, seconds[file, "zibvox"], seconds[file, "lz4"])
    }
    line = ""
    split("zibfile / gzip -6|unzib / lz4 -d|zibvox / lz4", names, "|")
    for (i = 1; i <= 3; i++) {
        name = names[i]
        if (!(name in count)) continue
        line = line sprintf("%s%s: geometric mean %.2f, worst %.2f (%s)", line == "" ? "" : "; ", name, exp(logs[name] / count[name]), worst[name], worst_file[name])
    }
    if (line != "") print line
}' "$results"

# The sizes: zibfile's packed files beside the smallest parse's, within zibfile's reach and with
# the whole ring ("wide"), and gzip -9 and xz -9 for reference; the smallest parse's time over
# zibfile's, and its peak memory.
if [[ -s $sizes ]]; then
    echo
    echo "Sizes in bytes; % is the smallest parse's saving on zibfile's packed file; x zibfile its time over zibfile's."
    echo
    awk -F'|' -v results="$results" '
    BEGIN {
        while ((getline line < results) > 0) {
            split(line, f, "|")
            seconds[f[1], f[2]] = f[3]
            peak[f[1], f[2]] = f[4]
        }
    }
    function saving(small, large) { return large > 0 ? sprintf("%.2f", 100 * (large - small) / large) : "-" }
    function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }
    function add(group) {
        total[group, 2] += $2; total[group, 3] += $3; total[group, 4] += $4
        total[group, 5] += $5; total[group, 6] += $6; total[group, 7] += $7
        times[group, "zibfile"] += seconds[$1, "zibfile"]
        times[group, "smallest"] += seconds[$1, "smallest"]
        times[group, "smallest wide"] += seconds[$1, "smallest wide"]
        if (peak[$1, "smallest"] > most[group]) most[group] = peak[$1, "smallest"]
        if (peak[$1, "smallest wide"] > most[group]) most[group] = peak[$1, "smallest wide"]
    }
    function row(name, bytes, zibfile, small, wide, gz, xz, t_zibfile, t_small, t_wide, kb) {
        printf "%-16s %10s %10s %10s %6s %10s %6s %10s %10s %9s %9s %10s\n", name, bytes, zibfile, small, saving(small, zibfile), wide, saving(wide, zibfile), gz, xz, ratio(t_small, t_zibfile), ratio(t_wide, t_zibfile), kb
    }
    BEGIN {
        printf "%-16s %10s %10s %10s %6s %10s %6s %10s %10s %9s %9s %10s\n", "file", "bytes", "zibfile", "smallest", "%", "wide", "%", "gzip -9", "xz -9", "x zibfile", "wide x", "peak KB"
    }
    {
        row($1, $2, $3, $4, $5, $6, $7, seconds[$1, "zibfile"], seconds[$1, "smallest"], seconds[$1, "smallest wide"], peak[$1, "smallest"])
        add("all files")
        if ($1 ~ /^real_/) add("real files")
        if ($1 ~ /^real_/ && $1 != "real_png.png") add("real, no PNG")
    }
    END {
        n = split("real files|real, no PNG|all files", groups, "|")
        for (i = 1; i <= n; i++) {
            g = groups[i]
            if (!((g, 2) in total)) continue
            row(g, total[g, 2], total[g, 3], total[g, 4], total[g, 5], total[g, 6], total[g, 7], times[g, "zibfile"], times[g, "smallest"], times[g, "smallest wide"], most[g])
        }
        g = "real files"
        if ((g, 2) in total)
            printf "\nTargets on the real files: at least 1.50%% smaller than zibfile (%s%%), at most 2.00 times its time (%s), peak memory at most 2048 KB (%s KB).\n", saving(total[g, 4], total[g, 3]), ratio(times[g, "smallest"], times[g, "zibfile"]), most[g]
    }' "$sizes"
fi
# zibfile with its threads against gzip -6 and against itself on one core, CPU time beside wall.
echo
bash "$root/bench/zibfile_threads.sh" "$corpus" "${files[@]}"

# zib on a whole folder, every core, against one process per file.
echo
bash "$root/bench/zib_folder.sh"
