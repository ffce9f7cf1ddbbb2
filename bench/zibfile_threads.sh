#!/usr/bin/env bash
# Times zibfile's coder with worker threads (bench/pack_with through the library, as zib pack
# uses it for a large file: the split coder; zibfile itself codes on one thread) against gzip -6,
# against the ranked coder with as many workers (bench/code_with ranked, the threaded coder
# before the split one) and against zibfile, on the files of a folder; wall and CPU time, the
# threads started and peak memory, one row a file, and checks that all write the same bytes.
#
#   bench/zibfile_threads.sh DIR [FILE...]     default: every file in DIR
#   ZIB_BENCH_WORKERS=N                         the worker threads (default 6)
#
# Each figure is the median of 5 runs after one warm-up, the commands of a file taking turns.
# Ratios are the threaded coder's time over the other's: 1.00 or less means it took no longer.
# Absolute times on a shared machine are noise; the load average is printed.
set -euo pipefail

if (($# < 1)) || [[ $1 == -h || $1 == --help ]]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    (($# >= 1)) && exit 0
    exit 2
fi
cd "$(dirname "$0")/.."
root=$(pwd)
zibfile="$root/build/bench/bin/zibfile"
pack_with="$root/build/bench/bin/pack_with"
code_with="$root/build/bench/bin/code_with"
for program in "$zibfile" "$pack_with" "$code_with"; do
    [[ -x $program ]] || {
        echo "zibfile_threads.sh: build the bench preset first ($program is missing)" >&2
        exit 1
    }
done
workers=${ZIB_BENCH_WORKERS:-6}
dir=$1
shift
files=("$@")
if ((${#files[@]} == 0)); then
    mapfile -t files < <(cd "$dir" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5

source "$root/bench/timing.sh"

# Threads a threaded run starts, counted by strace when it is there.
threads_of() {
    if ! command -v strace >/dev/null; then
        echo "?"
        return
    fi
    strace -f -qq -e trace=clone,clone3 -o "$work/strace" "$pack_with" zibfile "$@" "$workers" \
        >/dev/null 2>&1
    grep -c 'clone' "$work/strace" || true
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
printf '%-18s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %8s %5s\n' file "wall s" "cpu s" \
    "x gzip" "cpu x gz" "x ranked" "cpu x rk" "zibfile s" "x zibfile" "gzip s" "gz cpu" \
    threads "peak KB" same
for file in "${files[@]}"; do
    path="$dir/$file"
    [[ -f $path ]] || continue
    cp "$path" "$work/in"
    : >"$work/gzip" && : >"$work/zibfile" && : >"$work/single" && : >"$work/ranked"
    gzip -6 -c "$work/in" >/dev/null
    "$pack_with" zibfile "$work/in" "$work/out" "$workers"
    for ((i = 0; i < runs; i++)); do
        timed sh -c 'exec gzip -6 -c "$1" > "$2"' sh "$work/in" "$work/out.gz" >>"$work/gzip"
        timed "$pack_with" zibfile "$work/in" "$work/out" "$workers" >>"$work/zibfile"
        timed "$zibfile" "$work/in" "$work/single.z" >>"$work/single"
        timed "$code_with" ranked "$work/in" "$work/ranked.z" "$workers" >>"$work/ranked"
    done
    same=no
    cmp -s "$work/out" "$work/single.z" && cmp -s "$work/ranked.z" "$work/single.z" && same=yes
    gw=$(awk '{print $1}' "$work/gzip" | median)
    gc=$(awk '{print $2}' "$work/gzip" | median)
    zw=$(awk '{print $1}' "$work/zibfile" | median)
    zc=$(awk '{print $2}' "$work/zibfile" | median)
    zk=-
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f %M -o "$work/peak" "$pack_with" zibfile "$work/in" "$work/out" \
            "$workers" >/dev/null 2>&1
        zk=$(cat "$work/peak")
    fi
    sw=$(awk '{print $1}' "$work/single" | median)
    rw=$(awk '{print $1}' "$work/ranked" | median)
    rc=$(awk '{print $2}' "$work/ranked" | median)
    threads=$(threads_of "$work/in" "$work/out")
    awk -v f="$file" -v zw="$zw" -v zc="$zc" -v gw="$gw" -v gc="$gc" -v sw="$sw" -v t="$threads" \
        -v k="$zk" -v same="$same" -v rw="$rw" -v rc="$rc" \
        'function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        BEGIN { printf "%-18s %8.3f %8.3f %8s %8s %8s %8s %8.3f %8s %8.3f %8.3f %7s %8s %5s\n", f,
                zw, zc, r(zw, gw), r(zc, gc), r(zw, rw), r(zc, rc), sw, r(zw, sw), gw, gc, t, k,
                same }'
    [[ $same == yes ]] || status=1
done
echo "wall and cpu: zibfile's coder with $workers worker threads (pack_with); ranked: the ranked coder"
echo "with as many (code_with); zibfile: the program, one thread; threads: those started beside the"
echo "calling one; same: all three wrote the same bytes."
exit "${status:-0}"
