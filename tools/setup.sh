#!/usr/bin/env bash
# Installs the Debian packages the build needs, where they are missing: the compiler, CMake,
# Ninja and GoogleTest, pkg-config for the test of the installed library, file for the Debian
# package's look at its shared library, libsndfile, libsoxr and CLI11 for zib and sox for its
# tests; with --all also what the benchmarks and the fuzzers need.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev pkg-config file python3-pytest
          libsndfile1-dev libsoxr-dev libcli11-dev sox)
if [[ ${1:-} == --all ]]; then
    packages+=(libbenchmark-dev clang libclang-rt-14-dev)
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
