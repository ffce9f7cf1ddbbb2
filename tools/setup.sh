#!/usr/bin/env bash
# Installs the Debian packages the build needs, where they are missing: the compiler, CMake,
# Ninja and GoogleTest, pkg-config for the test of the installed library, file for the Debian
# package's look at its shared library, venv, setuptools, wheel and mypy for the Python module's
# pip install and its type hints, libsndfile, libsoxr, CLI11 and OpenSSL's libcrypto (the
# manifest's checksums) for zib, sox for its tests and jq, the second JSON reader of the
# manifests in the build-step test, abigail-tools for the check of libzib's ABI against its last
# release; with --all also what the benchmarks and the fuzzers need (the peers they are timed
# against, and packages whose files make the real-data part of the benchmark corpus: man pages,
# JSON, HTML, XML, SVG and PNG files), and emscripten, chromium (and node with npm where the
# machine has none) for the web page and its test in the browser. With --windows (and with --all)
# also mingw-w64 and Wine, for the Windows build and its tests, and then libsndfile, libsoxr
# and the codec libraries cross-built for Windows from Debian's source packages
# (tools/windows-deps.sh).
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev pkg-config file python3-pytest
          python3-venv python3-setuptools python3-wheel mypy libssl-dev dpkg-dev
          libsndfile1-dev libsoxr-dev libcli11-dev sox jq abigail-tools)
# make and patch run the configure builds and apply Debian's patches of the libraries that
# tools/windows-deps.sh (--windows) and tools/web-deps.sh (the web preset) build.
packages+=(make patch)
# Installed without the packages they recommend: chromium's would bring a desktop's services.
lean=()
windows=false
[[ ${1:-} == --all || ${1:-} == --windows ]] && windows=true
if $windows; then
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 groff-base zip)
fi
if [[ ${1:-} == --all ]]; then
    packages+=(libbenchmark-dev clang libclang-rt-14-dev hyperfine time gzip lz4)
    lean+=(emscripten chromium manpages manpages-dev iso-codes cmake-doc adwaita-icon-theme
           node-mdn-browser-compat-data)
    command -v npm >/dev/null || lean+=(nodejs npm)
fi

missing_of() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            echo "$package"
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean[@]}")
as_root=()
((EUID == 0)) || as_root=(sudo)
if ((${#missing[@]} + ${#missing_lean[@]})); then
    echo "Installing ${missing[*]} ${missing_lean[*]}"
    "${as_root[@]}" apt-get update -qq
    install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
    if ((${#missing[@]})); then
        "${as_root[@]}" "${install[@]}" "${missing[@]}" >/dev/null
    fi
    if ((${#missing_lean[@]})); then
        "${as_root[@]}" "${install[@]}" --no-install-recommends "${missing_lean[@]}" >/dev/null
    fi
fi
if $windows; then
    bash "$(dirname "$0")/windows-deps.sh"
fi
