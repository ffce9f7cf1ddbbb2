#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: every piece of others' code that a shipped zib binary contains or
# loads, how it is shipped and under which license, followed by the copyright files of the Debian
# packages it is built from (as this machine has them installed) and the full texts of the
# licenses those files name by their Debian path. Run after tools/setup.sh --all, from anywhere:
#   bash tools/third_party_notices.sh [OUTPUT]   (default: THIRD-PARTY-NOTICES at the top)
# SPDX-License-Identifier: MIT
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$top/THIRD-PARTY-NOTICES}

# Each component: its name, the Debian package whose copyright file holds its license, and the
# package whose version is the one shipped (the same but for the GCC runtime of Windows).
components=(
    "CLI11|libcli11-dev"
    "GNU C Library|libc6"
    "GCC runtime libraries (libstdc++, libgcc) for Linux|libstdc++6"
    "libsndfile|libsndfile1"
    "libsoxr|libsoxr0"
    "FLAC|libflac12"
    "Ogg|libogg0"
    "Vorbis|libvorbis0a"
    "Opus|libopus0"
    "mpg123|libmpg123-0"
    "LAME|libmp3lame0"
    "OpenSSL (libcrypto)|libssl3"
    "mingw-w64 runtime and winpthreads|mingw-w64-x86-64-dev"
    "GCC runtime libraries (libstdc++, libgcc) for Windows|gcc-mingw-w64-x86-64-posix-runtime"
    "Emscripten runtime (musl, libc++, libc++abi, compiler-rt)|emscripten"
)
licenses=(LGPL-2.1 LGPL-2 GPL-2 GPL-3 Apache-2.0)

missing=()
for component in "${components[@]}"; do
    package=${component#*|}
    [[ -f /usr/share/doc/$package/copyright ]] || missing+=("$package")
done
for license in "${licenses[@]}"; do
    [[ -f /usr/share/common-licenses/$license ]] || missing+=("common-licenses/$license")
done
if ((${#missing[@]})); then
    echo "third_party_notices.sh: not installed: ${missing[*]} (run tools/setup.sh --all)" >&2
    exit 1
fi
version_of() { dpkg-query -W -f='${Version}' "$1"; }
rule() { printf '%s\n' "==============================================================================="; }

{
    cat <<'EOF'
Third-party notices for zib
===========================

zib's own code is under the MIT license (see LICENSE). The programs, libraries and the page
that zib ships contain or load the code of others, listed here with how each is shipped and
its license. The copyright files of the Debian packages they are built from follow, then the
full texts of the licenses that those files name by their path on a Debian system
(/usr/share/common-licenses/NAME).

Component                 License                          How zib ships it
------------------------  -------------------------------  ------------------------------------
CLI11                     BSD-3-Clause                     compiled into zib (a header library)
GNU C Library (glibc)     LGPL-2.1-or-later                Linux: linked statically into
                                                           zibvox, zibfile and unzib; loaded
                                                           by zib and libzib.so.1
GCC runtime libraries     GPL-3.0-or-later WITH            Linux: linked statically into
(libstdc++, libgcc)       GCC-exception-3.1                zibvox, zibfile and unzib; loaded
                                                           by zib and libzib.so.1. Windows:
                                                           linked statically into every .exe
                                                           and libzib.dll
libsndfile                LGPL-2.1-or-later                Linux: loaded by zib (Debian's
                                                           libsndfile1). Windows:
                                                           libsndfile.dll beside zib.exe.
                                                           The page: compiled into
                                                           convert.wasm
libsoxr                   LGPL-2.1-or-later                Linux: loaded by zib (Debian's
                                                           libsoxr0). Windows: libsoxr.dll
                                                           beside zib.exe. The page:
                                                           compiled into convert.wasm
FLAC, Ogg, Vorbis, Opus,  BSD-3-Clause (FLAC, Ogg, Vorbis, Linux: loaded by Debian's libsndfile1
mpg123, LAME              Opus), LGPL-2.1 (mpg123),        for zib's conversion. Windows:
                          LGPL-2.0-or-later (LAME)         loaded by libsndfile.dll beside
                                                           zib.exe: libFLAC.dll, libogg.dll,
                                                           libvorbis.dll, libvorbisenc.dll,
                                                           libopus.dll, libmpg123.dll,
                                                           libmp3lame-0.dll. The page:
                                                           compiled into convert.wasm
OpenSSL (libcrypto)       Apache-2.0                       Linux: loaded by zib for the
                                                           manifests' checksums (Debian's
                                                           libssl3)
mingw-w64 runtime and     ZPL-2.1, MIT and others (see     Windows: linked statically into
winpthreads               its copyright file below)        every .exe and libzib.dll
fflate                    MIT                              the page: bundled into its script
Emscripten runtime (musl, MIT, Apache-2.0 WITH             the page: compiled into its
libc++, libc++abi,        LLVM-exception and others        WebAssembly module
compiler-rt)

The LGPL libraries: on Linux zib loads the system's shared libsndfile, libsoxr and glibc, which
a user replaces as any other shared library. zibvox, zibfile and unzib carry glibc statically;
their complete source (MIT) and the build that links them come with zib, so that a user can
link them again against a modified glibc. On Windows libsndfile, libsoxr, mpg123 and LAME
(with the other codec libraries) are DLLs beside zib.exe, which a user replaces with builds of
their own of the same interface; tools/windows-deps.sh builds each from Debian's source package.
The page's conversion module (convert.wasm, loaded by the page's worker on its own, apart from
the rest of the page) carries libsndfile, libsoxr, mpg123, LAME and the other codec libraries
statically, built with emscripten from Debian's source packages by tools/web-deps.sh; the
page's complete source (MIT) and that build come with zib, so that a user can build the module
again against modified libraries and put it in the place of the shipped one.

EOF
    for component in "${components[@]}"; do
        name=${component%%|*} package=${component#*|}
        rule
        printf '%s\n' "$name: /usr/share/doc/$package/copyright of Debian's $package $(version_of "$package")"
        rule
        echo
        cat "/usr/share/doc/$package/copyright"
        echo
    done
    rule
    printf '%s\n' "fflate 0.8.2: its LICENSE"
    rule
    echo
    cat <<'EOF'
MIT License

Copyright (c) 2023 Arjun Barrett

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.

EOF
    for license in "${licenses[@]}"; do
        rule
        printf '%s\n' "/usr/share/common-licenses/$license"
        rule
        echo
        cat "/usr/share/common-licenses/$license"
        echo
    done
} >"$output.tmp"
# Trailing blanks of the copied files go, so that the file passes the repository's whitespace
# checks.
sed -i 's/[[:space:]]*$//' "$output.tmp"
mv "$output.tmp" "$output"
echo "wrote $output ($(wc -l <"$output") lines)"
