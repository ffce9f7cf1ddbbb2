#!/usr/bin/env bash
# Times the sound paths as whole processes against lz4 on the same sounds: zibvox packing a
# .WAV against `lz4 -1`, unzib unpacking its output into a .WAV against `lz4 -d`, and `unzib -t`
# checking it against `lz4 -t`; wall and CPU time, one row a sound and pair, and checks that
# unzib gives every sound back byte for byte.
#
#   bench/sound_speed.sh [SOUND.WAV...]   default: the corpus's sound_large.wav (made when missing)
#                                         and a 50 MB sound that sox makes (when sox is there)
#
# The commands of a pair take turns, 9 rounds after one warm-up each; a figure is the median of
# the rounds. Ratios are zib's program over lz4: 1.00 or less means it took no longer. Absolute
# times on a shared machine are noise; the load average is printed before and after.
set -euo pipefail

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bench/bin"
for program in zibvox unzib make_corpus; do
    [[ -x $bin/$program ]] || {
        echo "sound_speed.sh: build the bench preset first ($bin/$program is missing)" >&2
        exit 1
    }
done
command -v lz4 >/dev/null || {
    echo "sound_speed.sh: lz4 is missing (apt-get install lz4)" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=${ZIB_BENCH_ROUNDS:-9}

sounds=("$@")
if ((${#sounds[@]} == 0)); then
    corpus="$root/build/bench/corpus"
    if [[ ! -f $corpus/sound_large.wav ]]; then
        mkdir -p "$corpus"
        # Without programs named it writes no binary.bin, and says so: that file is not wanted.
        "$bin/make_corpus" "$corpus" --large >/dev/null 2>&1 || true
    fi
    sounds=("$corpus/sound_large.wav")
    if command -v sox >/dev/null; then
        # Tones gliding over a noise floor: 52 million samples at 11025 Hz, 8-bit mono.
        sox -n -r 11025 -b 8 -c 1 -e unsigned-integer "$work/sox_tones.wav" \
            synth 4716 sine 200-2000 sine 330 whitenoise vol 0.3 remix - >/dev/null 2>&1 &&
            sounds+=("$work/sox_tones.wav")
    fi
fi

source "$root/bench/timing.sh"

# Times two commands in turns and prints their row. Arguments: SOUND LABEL OURS_OUTPUT OURS...
# -- PEER_LABEL PEER_OUTPUT PEER...
pair() {
    local sound=$1 label=$2 ours_out=$3
    shift 3
    local ours=() peer=()
    while [[ $1 != -- ]]; do
        ours+=("$1")
        shift
    done
    shift
    local peer_label=$1 peer_out=$2
    shift 2
    peer=("$@")
    : >"$work/ours" && : >"$work/peer"
    timed --fresh "$ours_out" "${ours[@]}" >/dev/null
    timed --fresh "$peer_out" "${peer[@]}" >/dev/null
    for ((i = 0; i < rounds; i++)); do
        timed --fresh "$ours_out" "${ours[@]}" >>"$work/ours"
        timed --fresh "$peer_out" "${peer[@]}" >>"$work/peer"
    done
    local ow oc pw pc
    ow=$(awk '{print $1}' "$work/ours" | median)
    oc=$(awk '{print $2}' "$work/ours" | median)
    pw=$(awk '{print $1}' "$work/peer" | median)
    pc=$(awk '{print $2}' "$work/peer" | median)
    awk -v s="$sound" -v l="$label" -v p="$peer_label" -v ow="$ow" -v oc="$oc" -v pw="$pw" \
        -v pc="$pc" -v lo="$(awk '{print $1}' "$work/ours" | sort -g | head -1)" \
        -v hi="$(awk '{print $1}' "$work/ours" | sort -g | tail -1)" \
        'function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        BEGIN { printf "%-16s %-10s %-7s %8.3f %8.3f %8.3f %8.3f %7s %7s %15s\n", s, l, p, ow, oc,
                pw, pc, r(ow, pw), r(oc, pc), sprintf("%.3f-%.3f", lo, hi) }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
printf '%-16s %-10s %-7s %8s %8s %8s %8s %7s %7s %15s\n' sound program peer "wall s" "cpu s" \
    "peer s" "peer cpu" "x wall" "x cpu" "wall range"
# zibvox takes a name that begins with '/' for an option: the runs name files within $work.
cd "$work"
status=0
for sound in "${sounds[@]}"; do
    name=$(basename "$sound")
    cp "$sound" "in.wav"
    "$bin/zibvox" "in.wav" "in.waz" >/dev/null
    lz4 -1 -q -f "in.wav" "in.lz4"
    "$bin/unzib" -f "in.waz" "back.wav" >/dev/null 2>&1
    # zibvox packs the samples, and unzib writes them behind a header of its own.
    header=$((($(stat -c %s "in.wav") - $(stat -c %s "back.wav")) + 44))
    if ! cmp -s <(tail -c +$((header + 1)) "in.wav") <(tail -c +45 "back.wav"); then
        echo "sound_speed.sh: unzib does not give the samples of $name back" >&2
        status=1
    fi
    pair "$name" zibvox "out.waz" "$bin/zibvox" "in.wav" "out.waz" -- \
        "lz4 -1" "out.lz4" lz4 -1 -q "in.wav" "out.lz4"
    pair "$name" unzib "out.wav" "$bin/unzib" "in.waz" "out.wav" -- \
        "lz4 -d" "out.raw" lz4 -d -q "in.lz4" "out.raw"
    pair "$name" "unzib -t" "none" "$bin/unzib" -t "in.waz" -- \
        "lz4 -t" "none" lz4 -t -q "in.lz4"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "wall and cpu (user + system): medians of $rounds rounds; x wall, x cpu: zib's program over"
echo "lz4; wall range: zib's program's fastest and slowest round."
exit "$status"
