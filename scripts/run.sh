#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds Orbshade and opens its window on
# the default scene (scenes/default/scene.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release -DORBSHADE_TESTS=OFF -DORBSHADE_BENCHMARKS=OFF >/dev/null
cmake --build --preset release
root=$PWD
if [ -z "${DISPLAY:-}" ]; then
    echo "There is no display (DISPLAY is not set), so the window cannot open."
    echo "To render the default scene to an image instead:"
    echo "  build/release/orbshade-render --scene scenes/default/scene.txt -o default.png"
    exit 1
fi
echo "opening the window on scenes/default/scene.txt (Escape: borderless and back)"
cd scenes/default
exec "$root/build/release/orbshade"
