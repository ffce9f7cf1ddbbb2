#!/usr/bin/env bash
# CI smoke run of the benchmarks: builds the bench preset and runs every microbenchmark once,
# briefly (about a second in all); fails when the build fails or any benchmark reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >/dev/null
fi

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
build/bench/bin/micro --benchmark_min_time=0.001 2>&1 | tee "$log"

if grep -q "ERROR OCCURRED" "$log"; then
    echo "smoke: a benchmark failed" >&2
    exit 1
fi
ran=$(grep -c '^[a-z_]*/[a-z]* ' "$log" || true)
if ((ran == 0)); then
    echo "smoke: no benchmark ran" >&2
    exit 1
fi
echo "smoke: $ran benchmarks ran"
