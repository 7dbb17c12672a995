#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds Orbshade and renders the default
# scene to an image.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release -DORBSHADE_TESTS=OFF -DORBSHADE_BENCHMARKS=OFF >/dev/null
cmake --build --preset release
output=$PWD/build/default.png
build/release/orbshade-render --scene scenes/default/scene.txt -o "$output"
echo "rendered the default scene to $output"
