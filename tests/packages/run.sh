#!/usr/bin/env bash
# tests/packages/run.sh BUILD_DIR CPACK: the Debian packages as a user installs them. cpack builds
# the four packages of BUILD_DIR; dpkg installs them into a throwaway root (dpkg --root) whose
# package database is a copy of this machine's, so that every dependency is checked against what
# the machine has installed, and whose maintainer scripts run chrooted in it (a shell, ldconfig and
# the machine's C and C++ libraries are copied in for them and for the programs). The machine's
# own packages, files and dpkg log are never touched. Needs root (chroot); skipped otherwise.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR CPACK}" && pwd)
cpack=${2:?usage: run.sh BUILD_DIR CPACK}
here=$(cd "$(dirname "$0")" && pwd)
if ((EUID != 0)); then
    echo "debian packages: skipped, as installing into a root with dpkg needs root"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "debian packages: $*" >&2
    exit 1
}

"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb() {
    local file
    file=$(find "$work/out" -maxdepth 1 -name "${1}_${version}_*.deb")
    [[ -n $file ]] || fail "no package $1 among $(ls "$work/out")"
    echo "$file"
}
programs=$(deb zib) runtime=$(deb libzib1) development=$(deb libzib-dev) python=$(deb python3-zib)

# What each package holds: the programs theirs, the runtime the shared library alone, the
# development package everything to build with, the module its files.
contents() { dpkg-deb -c "$1" | awk '$6 !~ /\/$/ {sub(/^\./, "", $6); print $6}' | sort | tr '\n' ' '; }
expect_contents() {
    local got
    got=$(contents "$1")
    [[ $got == "$2" ]] || fail "$(basename "$1") holds: $got; expected: $2"
}
lib=$(dirname "$(contents "$runtime" | tr ' ' '\n' | grep '/libzib\.so\.1$')")
man=/usr/share/man
docs() { echo "/usr/share/doc/$1/changelog.Debian.gz /usr/share/doc/$1/copyright"; }
expect_contents "$programs" "/usr/bin/unzib /usr/bin/zib /usr/bin/zibfile /usr/bin/zibvox $lib/cmake/zib/zibPackAssets.cmake $lib/cmake/zib/zibProgramTargets-release.cmake $lib/cmake/zib/zibProgramTargets.cmake $(docs zib) $man/man1/unzib.1.gz $man/man1/zib.1.gz $man/man1/zibfile.1.gz $man/man1/zibvox.1.gz "
expect_contents "$runtime" "$lib/libzib.so.1 $lib/libzib.so.$version $(docs libzib1) "
expect_contents "$development" "/usr/include/zib.h $lib/cmake/zib/zibConfig.cmake $lib/cmake/zib/zibConfigVersion.cmake $lib/cmake/zib/zibTargets-release.cmake $lib/cmake/zib/zibTargets.cmake $lib/libzib.a $lib/libzib.so $lib/pkgconfig/zib.pc $(docs libzib-dev) $man/man3/zib.3.gz "
module=/usr/lib/python3/dist-packages/zib
expect_contents "$python" "$module/__init__.py $module/__init__.pyi $module/_location.py $module/py.typed $(docs python3-zib) "
field() { dpkg-deb -f "$1" "$2"; }
[[ $(field "$runtime" Section) == libs && $(field "$development" Section) == libdevel &&
   $(field "$python" Section) == python && $(field "$python" Architecture) == all ]] ||
    fail "sections or architectures are not Debian's"
[[ $(field "$runtime" Depends) != *libzib* ]] || fail "libzib1 depends on a libzib"
# Packages built against libzib.so.1 depend on this release or any later one of the soname.
shlibs=$(dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs)
[[ $shlibs == "libzib 1 libzib1 (>= $version)" ]] || fail "libzib1's shlibs say: $shlibs"

# Each package's copyright file is in Debian's machine-readable format: the format's line first,
# paragraphs of fields, every license that a Files paragraph names given in full, zib's own
# under the MIT (Expat) license. Its changelog is gzip's, its newest entry this version's.
# Descriptions keep to Debian's line lengths: a synopsis under 80 characters, other lines at most
# 80 with their leading space.
mkdir "$work/docs"
for package in "$programs" "$runtime" "$development" "$python"; do
    name=$(field "$package" Package)
    dpkg-deb -x "$package" "$work/docs/$name"
    doc=$work/docs/$name/usr/share/doc/$name
    [[ $(head -1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
        fail "$name's copyright does not begin with the format's line"
    problems=$(awk '
        /^$/ { next }
        /^[ \t]/ { if (!field) print "a continuation line opens a paragraph: " $0; next }
        /^[A-Za-z-]+:/ { field = 1
            if ($1 == "License:") { sub(/^License: */, ""); short = $0
                getline; if ($0 ~ /^ /) given[short] = 1; else if (!files) print "license " short " without text"
                if (files) named[short] = 1; files = 0; if ($0 == "") field = 0; next }
            if ($1 == "Files:") files = 1
            next }
        { print "not a field: " $0 }
        END { for (short in named) if (!(short in given)) print "license " short " named but not given" }
    ' "$doc/copyright")
    [[ -z $problems ]] || fail "$name's copyright: $problems"
    grep -qx 'Copyright: 2026-2027 the zib authors' "$doc/copyright" && grep -qx 'License: Expat' "$doc/copyright" ||
        fail "$name's copyright does not give zib's own license"
    newest=$(gzip -dc "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version 2>"$work/changelog.log")
    [[ $newest == "$version" && ! -s $work/changelog.log ]] ||
        fail "$name's changelog: newest entry $newest for $version: $(cat "$work/changelog.log")"
    gzip -dc "$doc/changelog.Debian.gz" | gzip -9nc | cmp -s - "$doc/changelog.Debian.gz" ||
        fail "$name's changelog.Debian.gz is not compressed as gzip -9n compresses it"
    description=$(field "$package" Description)
    long=$(awk 'NR == 1 && length($0) >= 80 || NR > 1 && length($0) > 80' <<<"$description")
    [[ -z $long ]] || fail "$name's description has lines too long: $long"
    synopsis=$(head -1 <<<"$description") second=$(sed -n 2p <<<"$description")
    [[ ${second,,} != " ${synopsis,,}" ]] ||
        fail "$name's description repeats its synopsis"
done

# make_root DIR: a root for dpkg holding a copy of this machine's package database, a shell and
# ldconfig for the maintainer scripts, and the libraries the programs and the shell load, all but
# libzib.
make_root() {
    local root=$1 file
    mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root"/etc "$root"/tmp "$root/data"
    cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
    cp -L --parents /bin/sh "$(command -v ldconfig)" "$root/"
    for file in /bin/sh "$build/bin/zib"; do
        ldd "$file" | grep -o '/[^ ]*' | grep -v libzib | while read -r library; do
            cp -L --parents "$library" "$root/"
        done
    done
}
# in_root ROOT DPKG-ARGUMENTS...: dpkg on ROOT, logging into the test's folder.
in_root() {
    local root=$1
    shift
    dpkg --root="$root" --log="$work/dpkg.log" --force-not-root "$@"
}
installed_here() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -c '^install ok installed' || true; }
before=$(for package in zib libzib1 libzib-dev python3-zib; do installed_here $package; done)

# The programs without their library: dpkg refuses to configure them.
root=$work/without-library
make_root "$root"
if in_root "$root" --install "$programs" >"$work/alone.log" 2>&1; then
    fail "zib installed without libzib1"
fi
grep -q "zib depends on libzib1" "$work/alone.log" ||
    fail "zib without libzib1 failed, but not for the library: $(cat "$work/alone.log")"

# The programs with the runtime package alone: all four run, and zib loads the package's library.
root=$work/root
make_root "$root"
in_root "$root" --install "$runtime" "$programs" >"$work/install.log" 2>&1 ||
    fail "installing libzib1 and zib failed: $(cat "$work/install.log")"
[[ -e $root$lib/libzib.so.1 && ! -e $root$lib/libzib.so && ! -e $root/usr/include/zib.h ]] ||
    fail "the runtime package brought more than libzib.so.1"
[[ -s $root/etc/ld.so.cache ]] || fail "libzib1's ldconfig did not run in the root"
loaded=$(chroot "$root" /lib64/ld-linux-x86-64.so.2 --list /usr/bin/zib | grep libzib)
[[ $loaded == *"=> $lib/libzib.so.1 "* ]] || fail "zib in the root loads: $loaded"
cp "$here/../../examples/BELL.WAV" "$here/../../examples/make_bell.cpp" "$root/data/"
mkdir -p "$root/data/tree/sfx" && cp "$root/data/BELL.WAV" "$root/data/tree/sfx/" &&
    cp "$root/data/make_bell.cpp" "$root/data/tree/"
# run_in_root PROGRAM ARGUMENTS...: in the root's /data (zibvox takes a name that begins with / for
# an option).
run_in_root() { chroot "$root" /bin/sh -c 'cd /data && exec "$@"' run_in_root "$@" </dev/null; }
run_in_root /usr/bin/zibvox BELL.WAV BELL.WAZ >"$work/zibvox.log" ||
    fail "zibvox failed in the root: $(cat "$work/zibvox.log")"
run_in_root /usr/bin/zibfile make_bell.cpp make_bell.cpZ >"$work/zibfile.log" ||
    fail "zibfile failed in the root: $(cat "$work/zibfile.log")"
tested=$(run_in_root /usr/bin/unzib -t BELL.WAZ) || fail "unzib -t failed in the root"
[[ $tested == "BELL.WAZ: ok, packed sound"* ]] || fail "unzib -t says: $tested"
run_in_root /usr/bin/zib pack -q -r -o packed tree || fail "zib pack failed in the root"
cmp "$root/data/packed/sfx/BELL.WAZ" "$root/data/BELL.WAZ" || fail "zib and zibvox differ in the root"
cmp "$root/data/packed/make_bell.cpZ" "$root/data/make_bell.cpZ" || fail "zib and zibfile differ"
run_in_root /usr/bin/zib test -q packed/sfx/BELL.WAZ packed/make_bell.cpZ ||
    fail "zib test failed in the root"
echo "zib and libzib1 alone: zibvox, zibfile, unzib and zib run, zib on $lib/libzib.so.1"

# The library package cannot go while the programs need it.
if in_root "$root" --remove libzib1 >"$work/remove.log" 2>&1; then
    fail "libzib1 was removed under zib"
fi

# The development package: a program built with pkg-config against the root's files runs there.
in_root "$root" --install "$development" >"$work/dev.log" 2>&1 ||
    fail "installing libzib-dev failed: $(cat "$work/dev.log")"
[[ $(readlink "$root$lib/libzib.so") == libzib.so.1 ]] || fail "libzib.so does not lead to libzib.so.1"
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root$lib/pkgconfig pkg-config --cflags --libs zib)
cc -std=c99 -Wall -Wextra -Werror -o "$root/data/pack_buffer" "$here/../../examples/pack_buffer.c" $flags
output=$(run_in_root ./pack_buffer) || fail "pack_buffer failed in the root: $output"
[[ $output == "libzib $version: "*", the same" ]] || fail "pack_buffer printed: $output"
echo "libzib-dev: $output"

# The CMake package of libzib-dev and zib: zib_pack_assets packs a tree with the root's zib (its
# library found in the root).
mkdir -p "$work/cmake-assets/sfx"
cp "$here/../../examples/BELL.WAV" "$work/cmake-assets/sfx/"
cp "$here/../../examples/make_bell.cpp" "$work/cmake-assets/"
export LD_LIBRARY_PATH=$root$lib
cmake -S "$here/../buildstep/project" -B "$work/cmake-project" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    -DASSETS_DIR="$work/cmake-assets" >"$work/cmake.log" 2>&1 ||
    fail "a project of zib_pack_assets does not configure: $(cat "$work/cmake.log")"
cmake --build "$work/cmake-project" >"$work/cmake-build.log" 2>&1 ||
    fail "a project of zib_pack_assets does not build: $(cat "$work/cmake-build.log")"
unset LD_LIBRARY_PATH
cmp "$work/cmake-project/packed/sfx/BELL.WAZ" "$root/data/BELL.WAZ" ||
    fail "zib_pack_assets and zibvox differ"
cmp "$work/cmake-project/packed/make_bell.cpZ" "$root/data/make_bell.cpZ" ||
    fail "zib_pack_assets and zibfile differ"
grep -q "$root/usr/bin/zib" "$work/cmake-project/build.ninja" || fail "the project did not run the root's zib"
echo "libzib-dev and zib: zib_pack_assets packs with the package's zib"

# The Python module: Debian's python3 loads it from the root's dist-packages, and the module the
# root's libzib.so.1.
in_root "$root" --install "$python" >"$work/python.log" 2>&1 ||
    fail "installing python3-zib failed: $(cat "$work/python.log")"
seen=$(env -u ZIB_LIBRARY PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
       /usr/bin/python3 -c 'import zib; data = b"Tessivane " * 50
assert zib.unpack(zib.pack_file(data)) == data
print(zib.__file__, zib._library_path, zib.version())')
read -r module_file library_file module_version <<<"$seen"
[[ $module_file == "$root$module/__init__.py" && $(realpath "$library_file") == $(realpath "$root$lib/libzib.so.1") &&
   $module_version == "$version" ]] || fail "python3-zib loaded: $seen"
echo "python3-zib: $seen"

# Everything goes again, and leaves nothing behind.
in_root "$root" --purge python3-zib libzib-dev zib libzib1 >"$work/purge.log" 2>&1 ||
    fail "purging failed: $(cat "$work/purge.log")"
left=$(find "$root/usr" -name '*zib*')
[[ -z $left ]] || fail "left behind after purging: $left"
after=$(for package in zib libzib1 libzib-dev python3-zib; do installed_here $package; done)
[[ $after == "$before" ]] || fail "the machine's own packages changed"
echo "debian packages: zib, libzib1, libzib-dev and python3-zib installed, used and purged"
