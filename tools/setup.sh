#!/usr/bin/env bash
# Installs the Debian packages the build needs, where they are missing: the compiler, CMake,
# Ninja and GoogleTest, pkg-config for the test of the installed library, and file for the
# Debian package's look at its shared library; with --all also what the benchmarks and the
# fuzzers need: the peers they are timed against, and packages whose files make the real-data
# part of the benchmark corpus (man pages, JSON, HTML, XML, SVG and PNG files).
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev pkg-config file python3-pytest)
if [[ ${1:-} == --all ]]; then
    packages+=(libbenchmark-dev clang libclang-rt-14-dev hyperfine time gzip lz4
        manpages manpages-dev iso-codes cmake-doc adwaita-icon-theme node-mdn-browser-compat-data)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
echo "Installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
