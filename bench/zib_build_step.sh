#!/usr/bin/env bash
# Times zib as a build step on the 500-file folder of bench/zib_folder.sh: the module project of
# tests/buildstep/project (zib_pack_assets, from the bench build installed into a prefix) built
# with Ninja and with make, step by step: the first build, a build with nothing changed, one text
# changed, one sound touched with its content unchanged, one asset added, one deleted, a new
# rate, and nothing changed again. Prints a row a step: what it repacked (packed files whose time
# changed, and those removed), wall and CPU seconds (user + system, zib and the build tool).
#
#   bench/zib_build_step.sh
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/bench"
work="$build/zib_build_step"
command -v /usr/bin/time >/dev/null || {
    echo "zib_build_step.sh: /usr/bin/time is missing (bash tools/setup.sh --all installs it)" >&2
    exit 1
}

bench/zib_folder.sh --folder-only
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# times DIR: each packed file with its time, to the nanosecond.
times() { (cd "$1" && find . -type f -printf '%p %T@\n' | sort); }

for generator in Ninja "Unix Makefiles"; do
    assets="$work/assets"
    project="$work/project"
    rm -rf "$assets" "$project"
    cp -a "$build/zib_folder/assets" "$assets"
    cmake -S tests/buildstep/project -B "$project" -G "$generator" \
        -DCMAKE_PREFIX_PATH="$work/prefix" -DASSETS_DIR="$assets" >/dev/null
    text=$(find "$assets" -name '*.txt' | sort | head -1)
    sound=$(find "$assets" -iname '*.wav' | sort | head -1)
    gone=$(find "$assets" -name '*.txt' | sort | sed -n 2p)
    printf '\n%s (%s files, %s MB)\n' "$generator" "$(find "$assets" -type f | wc -l)" \
        "$(du -sm "$assets" | cut -f1)"
    printf '%-40s %10s %8s %8s\n' step repacked wall_s cpu_s
    step() {
        local name=$1 before after repacked removed
        shift
        "$@"
        before=$(times "$project/packed" 2>/dev/null || true)
        /usr/bin/time -f '%e %U %S' -o "$work/time.txt" cmake --build "$project" >"$work/build.log" 2>&1 ||
            { cat "$work/build.log" >&2; exit 1; }
        after=$(times "$project/packed")
        repacked=$(comm -13 <(echo "$before") <(echo "$after") | grep -c . || true)
        removed=$(comm -23 <(echo "$before" | sed 's/ [^ ]*$//') <(echo "$after" | sed 's/ [^ ]*$//') | grep -c . || true)
        read -r wall user system <"$work/time.txt"
        printf '%-40s %6s/-%-3s %8.2f %8.2f\n' "$name" "$repacked" "$removed" "$wall" \
            "$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}')"
    }
    step "first build" true
    step "nothing changed" true
    step "one text changed" eval 'printf "more\n" >>"$text"'
    step "one sound touched, content the same" touch "$sound"
    step "one asset added" eval 'printf "new %.0s" {1..300} >"$assets/added.txt"'
    step "one asset deleted" rm "$gone"
    step "new rate (RATE 11025)" eval 'cmake -DASSETS_RATE=11025 "$project" >/dev/null'
    step "nothing changed" true
done
