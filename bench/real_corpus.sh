#!/usr/bin/env bash
# Writes the real-data part of the benchmark corpus into one folder: for each kind of file, 6 MiB
# of the machine's own files of that kind (from packages that tools/setup.sh --all installs), end
# to end in sorted order, so that a machine gives the same bytes on every run.
#
#   bench/real_corpus.sh DIR
#
# A kind with less than 4 MiB of files on this machine is skipped, with a line saying so.
set -euo pipefail

if (($# != 1)) || [[ $1 == -h || $1 == --help ]]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    (($# == 1)) && exit 0
    exit 2
fi
dir=$1
mkdir -p "$dir"
export LC_ALL=C

size=$((6 * 1024 * 1024))
least=$((4 * 1024 * 1024))

# Files of the named packages whose paths match a pattern, sorted; a package that is not
# installed gives none.
package_files() {
    local pattern=$1
    shift
    local package
    for package in "$@"; do
        dpkg-query -L "$package" 2>/dev/null || true
    done | grep -E "$pattern" | sort -u | while IFS= read -r path; do
        if [[ -f $path && ! -L $path ]]; then printf '%s\n' "$path"; fi
    done
}

# Regular files under a folder whose names match a find pattern, sorted.
folder_files() {
    local folder=$1
    shift
    [[ -d $folder ]] || return 0
    find "$folder" -type f "$@" | sort
}

# Reads file names on standard input and writes the first `size` bytes of them end to end (each
# through `zcat` when `unpack` is set) into DIR/NAME, or reports the kind as skipped. The readers
# stop early once `head` has its bytes, which is not a failure.
collect() {
    local name=$1 what=$2 unpack=${3:-}
    local out="$dir/$name" reader=(cat --)
    [[ -n $unpack ]] && reader=(zcat -f --)
    { xargs -r -d '\n' "${reader[@]}" 2>/dev/null || true; } | head -c "$size" >"$out"
    cat >/dev/null # the names left, so that the list's writer ends normally
    local got
    got=$(stat -c %s "$out")
    if ((got < least)); then
        rm -f "$out"
        echo "skipped $name: only $((got / 1024)) KB of $what on this machine (at least $((least / 1048576)) MB needed)"
        return 0
    fi
    printf '%-20s %10d bytes  %s\n' "$name" "$got" "$what"
}

multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
python_lib=$(python3 -c 'import sysconfig; print(sysconfig.get_path("stdlib"))' 2>/dev/null || true)

folder_files /usr/include \( -path '/usr/include/c++/*' -o -name '*.h' \) |
    collect real_headers.h "C and C++ headers"
package_files '/man/man[1-8]/[^/]*\.gz$' manpages manpages-dev | collect real_man.roff "man pages (roff)" unpack
if [[ -n $python_lib ]]; then
    folder_files "$python_lib" -name '*.py' | collect real_python.py "Python sources"
else
    echo "skipped real_python.py: no python3 on this machine"
fi
{
    package_files '\.html$' cmake-doc
    package_files '\.xml$' iso-codes
    package_files '\.svg$' adwaita-icon-theme
} | collect real_markup.xml "XML, HTML and SVG files"
package_files '\.json$' node-mdn-browser-compat-data iso-codes cmake-data |
    collect real_json.json "JSON files"
package_files '\.png$' adwaita-icon-theme | collect real_png.png "PNG images"
package_files "^/(usr/)?lib/$multiarch/[^/]*\\.so[.0-9]*$" libc6 libstdc++6 libgcc-s1 libasan8 \
    libtsan2 libubsan1 liblsan0 libgomp1 libitm1 libquadmath0 libatomic1 libgfortran5 |
    collect real_libs.so "shared libraries (machine code)"
folder_files /usr/share/doc -name 'changelog.Debian.gz' | collect real_changes.txt \
    "package changelogs (plain text)" unpack
