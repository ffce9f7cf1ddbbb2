#!/usr/bin/env bash
# tests/buildstep/run.sh BUILD_DIR GENERATOR: zib as a build step, as a module project meets it.
# BUILD_DIR is installed into a fresh prefix, and the project in project/ packs a tree of assets
# with zib_pack_assets from there, built with GENERATOR ("Ninja" or "Unix Makefiles"): the first
# build writes the bytes of zib pack -r; a second does nothing; a changed asset is repacked alone;
# an added one is packed; a deleted one's output is removed; a new rate repacks the sounds alone;
# a content change under an older time is repacked by zib pack -u --manifest; zib pack --list
# names exactly what a run writes. With "Ninja", examples/Makefile is run the same way by make.
# Every manifest is read by Python's json strictly and by jq. Fails on the first step that does
# not hold.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR GENERATOR}" && pwd)
generator=${2:?usage: run.sh BUILD_DIR GENERATOR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-buildstep.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
prefix=$work/prefix
assets=$work/assets
project=$work/project-build
packed=$project/packed
zib=$prefix/bin/zib

fail() {
    echo "buildstep ($generator): $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
[[ -x $zib ]] || fail "no bin/zib under the prefix"

# The assets: sounds zibvox takes as they are and one to convert, files, names with spaces and
# the characters that make and Ninja give meanings to, a hidden file and a name ending in Z.
mkdir -p "$assets/sfx" "$assets/levels/first level" "$assets/text"
cp "$here/../../examples/BELL.WAV" "$assets/sfx/BELL.WAV"
sox -R "$here/../../examples/BELL.WAV" -r 22050 -b 16 -c 2 "$assets/sfx/chime.flac"
cp "$here/../../examples/make_bell.cpp" "$assets/text/make_bell.cpp"
cp "$here/../../examples/pack_buffer.c" "$assets/text/pack_buffer.c"
printf 'map one %.0s' {1..200} >"$assets/levels/first level/map #1.txt"
printf 'cost $5, 100%% %.0s' {1..100} >"$assets/levels/price \$list.txt"
printf 'hidden' >"$assets/.hidden"
printf 'done' >"$assets/text/alreadyZ"

# check_manifests FILE...: plain UTF-8 JSON that Python's json reads strictly, read alike by jq.
check_manifests() {
    local manifest
    for manifest in "$@"; do
        python3 "$here/check_manifest.py" "$manifest" >"$work/by_python.tsv" ||
            fail "$manifest: Python's strict json refuses it"
        jq -r '.files[] | [.input, .input_hex // "", .output, .output_hex // ""] | @tsv' \
            "$manifest" >"$work/by_jq.tsv" || fail "$manifest: jq refuses it"
        cmp -s "$work/by_python.tsv" "$work/by_jq.tsv" ||
            fail "$manifest: Python and jq read it differently"
    done
}

# reference DIR [OPTIONS]: what zib pack -r writes for the assets as they are now.
reference() {
    local dir=$1
    shift
    rm -rf "$dir"
    "$zib" pack -r -q -o "$dir" "$@" "$assets" || fail "zib pack -r failed"
}

# same_tree A B: the same files holding the same bytes.
same_tree() {
    diff -r "$1" "$2" >"$work/diff.txt" || fail "$2 is not $1: $(head -c 600 "$work/diff.txt")"
}

# times: each packed file with its modification time, to the nanosecond.
times() {
    (cd "$packed" && find . -type f -printf '%p %T@\n' | sort)
}

# changed_since BEFORE: the packed files whose time is not the one in BEFORE, or that are new.
changed_since() {
    comm -13 <(echo "$1") <(times) | sed 's/ [^ ]*$//' | sort
}

configure() {
    cmake -S "$here/project" -B "$project" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
        -DASSETS_DIR="$assets" "$@" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; fail "configuring the project failed"; }
}

# build: builds the project; its output in $work/build.log.
build() {
    cmake --build "$project" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "the build failed"; }
}

# packed_ran: whether the last build ran zib.
# (The project also copies packed/sfx/BELL.WAZ, a rule of its own over one output.)
packed_ran() {
    grep -q 'Packing the assets of assets with zib' "$work/build.log"
}

# The first build: everything, with the bytes of zib pack -r.
configure
build
reference "$work/ref"
same_tree "$work/ref" "$packed"
check_manifests "$project/packed.json"
[[ ! -e $packed/.hiddeZ && ! -e $packed/text/alreadyZ ]] || fail "a hidden name or a name ending in Z was packed"
echo "first build: $(cd "$packed" && find . -type f | wc -l) files packed"

# --list names exactly what the run wrote, and so did configuring.
"$zib" pack --list --json -r -o "$packed" "$assets" |
    jq -r '.[].output' | sort >"$work/listed.txt"
find "$packed" -type f | sort >"$work/written.txt"
cmp -s "$work/listed.txt" "$work/written.txt" ||
    fail "zib pack --list names other outputs than the build wrote: $(diff "$work/listed.txt" "$work/written.txt" | head -c 600)"
sort "$project/configured_outputs.txt" | sed '/^$/d' | cmp -s - "$work/written.txt" ||
    fail "the target's ZIB_OUTPUTS are not what the build wrote"
"$zib" pack --list -r -o "$packed" "$assets" >"$work/listed_text.txt"
[[ $(wc -l <"$work/listed_text.txt") == $(wc -l <"$work/written.txt") ]] ||
    fail "zib pack --list's lines are not one an output"

# nothing_to_do WHEN: a build now runs nothing.
nothing_to_do() {
    local manifest_time
    manifest_time=$(stat -c %Y.%N "$project/packed.json")
    build
    ! packed_ran || fail "a build $1 ran zib again: $(cat "$work/build.log")"
    if [[ $generator == Ninja ]]; then
        grep -q 'ninja: no work to do' "$work/build.log" ||
            fail "ninja had work $1: $(cat "$work/build.log")"
    fi
    [[ $(stat -c %Y.%N "$project/packed.json") == "$manifest_time" ]] ||
        fail "the manifest was written again $1"
}

# A second build does nothing.
nothing_to_do "after the first"
echo "second build: nothing to do"

# One asset changed (in place, as an editor that writes into the file does): that one alone.
before=$(times)
printf '// one more line\n' >>"$assets/text/make_bell.cpp"
build
packed_ran || fail "a changed asset did not rerun zib"
[[ $(changed_since "$before") == "./text/make_bell.cpZ" ]] ||
    fail "a changed asset repacked: $(changed_since "$before" | tr '\n' ' ')"
reference "$work/ref"
same_tree "$work/ref" "$packed"
check_manifests "$project/packed.json"
! grep -q 'Copying the packed bell' "$work/build.log" ||
    fail "a rule over a packed file that did not change ran again"
echo "one asset changed: text/make_bell.cpZ repacked alone, the rule over another's output not run"

# One asset added, in a folder of its own: packed, the others kept.
before=$(times)
mkdir "$assets/music"
printf 'a tune %.0s' {1..50} >"$assets/music/tune one.txt"
build
[[ $(changed_since "$before") == "./music/tune one.txZ" ]] ||
    fail "an added asset packed: $(changed_since "$before" | tr '\n' ' ')"
reference "$work/ref"
same_tree "$work/ref" "$packed"
echo "one asset added: music/tune one.txZ packed alone"

# One asset deleted: its output is removed, and only it.
before=$(times)
rm "$assets/levels/price \$list.txt"
build
[[ ! -e "$packed/levels/price \$list.txZ" ]] || fail "a deleted asset's output stayed"
[[ -z $(changed_since "$before") ]] || fail "deleting an asset rewrote others"
reference "$work/ref"
same_tree "$work/ref" "$packed"
check_manifests "$project/packed.json"
nothing_to_do "after a deletion"
echo "one asset deleted: its output removed, and the next build does nothing"

# A new rate: the sounds repacked, the files kept.
before=$(times)
configure -DASSETS_RATE=8000
build
[[ $(changed_since "$before" | tr '\n' ' ') == "./sfx/BELL.WAZ ./sfx/chime.flaZ " ]] ||
    fail "a new rate repacked: $(changed_since "$before" | tr '\n' ' ')"
reference "$work/ref" --rate 8000
same_tree "$work/ref" "$packed"
grep -q 'Copying the packed bell' "$work/build.log" || fail "a repacked output's rule did not run"
cmp -s "$packed/sfx/BELL.WAZ" "$project/bell_copy.WAZ" || fail "the rule over BELL.WAZ saw an old one"
nothing_to_do "after a new rate"
echo "new rate: the two sounds repacked, and the next build does nothing"

# A change of content under an older time (as cp -p, tar x or a checkout leave it): the build
# cannot see it, plain -u skips it, and -u --manifest repacks it.
before=$(times)
touch -r "$assets/text/pack_buffer.c" "$work/old_time"
sed -i 's/Packs/PACKS/' "$assets/text/pack_buffer.c"
touch -d '2001-01-01' "$assets/text/pack_buffer.c"
"$zib" pack -r -u -q -o "$packed" --rate 8000 "$assets"
[[ -z $(changed_since "$before") ]] || fail "plain -u repacked an older file"
"$zib" pack -r -u -q --prune --manifest "$project/packed.json" -o "$packed" --rate 8000 "$assets"
[[ $(changed_since "$before") == "./text/pack_buffer.Z" ]] ||
    fail "-u --manifest repacked: $(changed_since "$before" | tr '\n' ' ')"
reference "$work/ref" --rate 8000
same_tree "$work/ref" "$packed"
check_manifests "$project/packed.json"
echo "older content change: repacked by -u --manifest alone"

# A build where a file fails is run again by the next build, until it succeeds.
printf 'blocked' >>"$assets/text/make_bell.cpp"
rm "$packed/text/make_bell.cpZ"
mkdir "$packed/text/make_bell.cpZ"
for attempt in 1 2; do
    ! cmake --build "$project" >"$work/build.log" 2>&1 || fail "a build with a failing file succeeded"
    packed_ran || fail "a build after a failure did not run zib ($attempt)"
done
rmdir "$packed/text/make_bell.cpZ"
build
reference "$work/ref" --rate 8000
same_tree "$work/ref" "$packed"
nothing_to_do "after a failure was mended"
echo "a failing file: the step runs again until it succeeds"

# A name that is not UTF-8: the manifest stays plain UTF-8, the bytes travel as hex.
if [[ $generator == Ninja ]]; then
    mkdir "$work/odd"
    printf 'odd' >"$work/odd/caf$(printf '\xe9').txt"
    "$zib" pack -r -q -o "$work/odd-packed" --manifest "$work/odd.json" "$work/odd"
    check_manifests "$work/odd.json"
    grep -q '"input_hex": "636166e92e747874"' "$work/odd.json" || fail "no input_hex: $(cat "$work/odd.json")"
    rm -rf "$work/back"
    "$zib" unpack -q --manifest "$work/odd.json" -o "$work/back"
    cmp -s "$work/odd/caf$(printf '\xe9').txt" "$work/back/caf$(printf '\xe9').txt" ||
        fail "unpack --manifest did not restore the name's bytes"
    echo "a name that is not UTF-8: plain UTF-8 manifest, bytes restored"
fi

# examples/Makefile, as make runs it.
if [[ $generator == Ninja ]]; then
    mk=$work/make
    mkdir "$mk"
    # make reads the dependency file's names as make reads them: a '$' too.
    printf 'two dollars %.0s' {1..20} >"$assets/levels/cost \$2 #3.txt"
    run_make() {
        make -C "$mk" -f "$here/../../examples/Makefile" ZIB="$zib" ASSETS="$assets" "$@" \
            >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make failed"; }
    }
    made_pack() {
        grep -q "pack -r -u --prune" "$work/make.log"
    }
    run_make
    made_pack || fail "make did not run zib"
    reference "$work/ref"
    same_tree "$work/ref" "$mk/packed"
    check_manifests "$mk/packed.json"
    run_make
    ! made_pack || fail "a second make ran zib again"
    printf 'more' >>"$assets/music/tune one.txt"
    run_make
    made_pack || fail "make did not see a changed asset"
    rm "$assets/music/tune one.txt"
    run_make
    [[ ! -e "$mk/packed/music/tune one.txZ" ]] || fail "make left a deleted asset's output"
    run_make ZIBFLAGS="--body stored"
    made_pack || fail "make did not rerun zib for new options"
    reference "$work/ref" --body stored
    same_tree "$work/ref" "$mk/packed"
    run_make ZIBFLAGS="--body stored"
    ! made_pack || fail "make ran zib again with the same options"
    # A failed run is run again by the next make, until it succeeds.
    printf 'blocked' >>"$assets/text/make_bell.cpp"
    rm "$mk/packed/text/make_bell.cpZ"
    mkdir "$mk/packed/text/make_bell.cpZ"
    for attempt in 1 2; do
        ! make -C "$mk" -f "$here/../../examples/Makefile" ZIB="$zib" ASSETS="$assets" \
            ZIBFLAGS="--body stored" >"$work/make.log" 2>&1 || fail "make did not fail"
        made_pack || fail "make did not run zib again after a failure ($attempt)"
    done
    rmdir "$mk/packed/text/make_bell.cpZ"
    run_make ZIBFLAGS="--body stored"
    made_pack || fail "make did not run zib once the failure was gone"
    reference "$work/ref" --body stored
    same_tree "$work/ref" "$mk/packed"
    echo "examples/Makefile: packs, does nothing twice, repacks, prunes, follows its options, retries"
fi
