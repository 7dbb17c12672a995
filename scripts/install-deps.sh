#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that Orbshade's build and tests need, the
# ones that are missing only, through sudo when not root.
# Usage: scripts/install-deps.sh [build|test|windows|bench]...
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config zlib1g-dev libcli11-dev libx11-dev libxrandr-dev
                libxext-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev libomp-dev
               xvfb openbox xdotool x11-utils libmpfr-dev libpng-dev dpkg-dev desktop-file-utils
               lintian file)
# The benchmark report and its plot, and the library of the side-by-side
# benchmark (bench/embree_benchmark.cpp); the programs and the tests never use it.
bench_packages=(python3 gnuplot-nox libembree-dev)

# The Windows cross compiler, and Wine with its fonts to run its programs: about 1.1 GB.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine)

packages=("${build_packages[@]}")
for part in "$@"; do
    case $part in
    build) ;;
    test) packages+=("${test_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    *) echo "install-deps.sh: unknown part $part" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} = 0 ] && exit 0

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
