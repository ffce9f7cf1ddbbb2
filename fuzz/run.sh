#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan and UBSan) and runs each libFuzzer target for SECONDS
# (default 60) from its seed corpus. Exits non-zero on any finding; prints each target's
# number of executions.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
out=build/fuzz/findings
mkdir -p "$out"
status=0
for target in fuzz_reader fuzz_lzss_round_trip fuzz_lzss_trees fuzz_lzss_optimal_parse fuzz_lzss_rank_search \
    fuzz_lzss_split fuzz_sound_round_trip fuzz_library; do
    binary=build/fuzz/bin/$target
    if [[ ! -x $binary ]]; then
        echo "$target: not built"
        status=1
        continue
    fi
    # New units go to a scratch folder, so that the seed corpus in the tree stays as it is.
    # The LZSS inputs are let grow long enough to wrap the 4096-byte ring a few times.
    max_len=8192
    [[ $target == fuzz_lzss_round_trip || $target == fuzz_lzss_optimal_parse ]] && max_len=16384
    scratch=$(mktemp -d)
    log=$out/$target.log
    set +e
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$out/$target-" "$scratch" "fuzz/corpus/$target" \
        >"$log" 2>&1
    result=$?
    set -e
    rm -rf "$scratch"
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "$target: ${executions:-?} executions in ${seconds} s, exit status $result"
    if ((result != 0)); then
        status=1
        tail -n 40 "$log"
    fi
done
exit $status
