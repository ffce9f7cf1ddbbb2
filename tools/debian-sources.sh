# shellcheck shell=bash
# Sourced by tools/web-deps.sh and tools/windows-deps.sh: the prefix they build kept in the user's
# cache, keyed by what built it, so that every clone of the project on the machine builds it once;
# Debian's source packages fetched with apt lists of their own; the steps both builds share.

# deps_cache NAME RECIPE LINK: sets deps to the cache's folder for RECIPE (a checksum of what
# builds the prefix) and prefix to the prefix in it, and makes LINK/prefix, where the build looks,
# a link to it. Holds a lock on the folder until the script ends, so that two clones that build
# the same recipe at once build it once; exits the script at once when the prefix is built.
deps_cache() {
    local name=$1 recipe=$2 link=$3 lock
    deps=${XDG_CACHE_HOME:-$HOME/.cache}/zib/$name-${recipe:0:16}
    prefix=$deps/prefix
    mkdir -p "$deps" "$link"
    if [[ $(readlink "$link/prefix" || true) != "$prefix" ]]; then
        rm -rf "$link/prefix"
        ln -s "$prefix" "$link/prefix"
    fi
    exec {lock}>"$deps/lock"
    flock "$lock"
    [[ -f $prefix/.complete ]] && exit 0
    # What a build that stopped half-way left.
    find "$deps" -mindepth 1 -maxdepth 1 ! -name lock -exec rm -rf {} +
    mkdir -p "$prefix/lib/pkgconfig" "$deps/src"
    log=$deps/build.log
    : >"$log"
}

# deps_done: marks the prefix built, and drops what only building it needed.
deps_done() {
    touch "$prefix/.complete"
    find "$deps" -mindepth 1 -maxdepth 1 ! -name prefix ! -name lock ! -name build.log -exec rm -rf {} +
}

# Each step's output goes to the log, its end shown when the step fails.
quiet() { "$@" >>"$log" 2>&1 || { tail -60 "$log" >&2; return 1; }; }

# The apt options that read and write the lists of deps_cache's folder alone, with one source
# entry: the URIs, suites and key of the machine's entry for Debian's main archive. The machine's
# apt lists carry no source entries, and are left as they are.
debian_sources_update() {
    local machine_entry codename entry=$deps/apt/sources/debian-src.sources
    mkdir -p "$deps/apt/lists/partial" "$deps/apt/sources"
    machine_entry=$(grep -l -s 'debian-archive-keyring' /etc/apt/sources.list.d/*.sources | head -1 || true)
    if [[ -n $machine_entry ]]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs: *[^ ]*debian[^-]/ && !/debian-security/ { sub(/Types: *[^\n]*/, "Types: deb-src"); print; exit }' \
            "$machine_entry" >"$entry"
    fi
    if [[ ! -s $entry ]]; then
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$codename" >"$entry"
    fi
    apt_private=(-o "Dir::Etc::SourceParts=$deps/apt/sources" -o Dir::Etc::SourceList=/dev/null
                 -o "Dir::State::Lists=$deps/apt/lists" -o Dir::Cache::srcpkgcache=
                 -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    apt-get -qq "${apt_private[@]}" update
}

# debian_sources PACKAGE...: each source package unpacked into $deps/src/PACKAGE/tree with
# Debian's patches applied, as Debian builds it.
debian_sources() {
    local package
    for package in "$@"; do
        mkdir -p "$deps/src/$package"
        # apt fails on a listed file that the archive no longer serves (an upstream signature that
        # the .dsc lists): what it did fetch is checked against the signed .dsc's sums.
        (cd "$deps/src/$package" && apt-get -qq "${apt_private[@]}" source --download-only "$package" \
            >>"$log" 2>&1 || ls ./*.dsc ./*.debian.tar.* >/dev/null)
        (cd "$deps/src/$package" && dpkg-source -q --no-check -x ./*.dsc tree >>"$log" 2>&1) ||
            unpack_by_hand "$package"
    done
}

# unpack_by_hand PACKAGE: the tree from the upstream and Debian tarballs with Debian's patches,
# for a source that dpkg-source will not unpack without the upstream signature.
unpack_by_hand() {
    local tree=$deps/src/$1/tree patch
    rm -rf "$tree" && mkdir "$tree"
    tar -xf "$(ls "$deps/src/$1"/*.orig.tar.* | grep -v '\.asc$')" -C "$tree" --strip-components=1
    tar -xf "$deps/src/$1"/*.debian.tar.* -C "$tree"
    if [[ -f $tree/debian/patches/series ]]; then
        grep -v '^\s*\(#\|$\)' "$tree/debian/patches/series" | while read -r patch _; do
            patch -s -d "$tree" -p1 <"$tree/debian/patches/$patch"
        done
    fi
}

# debian_version PACKAGE: the version of the source package unpacked.
debian_version() { sed -n 's/^Version: *//p' "$deps/src/$1"/*.dsc | head -1; }

# write_soxr_pc: libsoxr writes its pkg-config file on other systems only.
write_soxr_pc() {
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: soxr' 'Description: High quality, one-dimensional sample-rate conversion library' \
        "Version: $(debian_version libsoxr | cut -d- -f1)" 'Libs: -L${libdir} -lsoxr' \
        'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/soxr.pc"
}
