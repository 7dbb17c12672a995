#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds Orbshade and opens its window on
# a scene folder (one that holds a scene.txt; default scenes/default), watching
# it: every save of the scene shows at once. Frames saved with S land in the
# folder this script is started from.
# Usage: scripts/run.sh [SCENE_FOLDER]
# It builds in build/app, so the release build of the tests keeps its options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$PWD
folder=${1:-$root/scenes/default}
if [ ! -f "$folder/scene.txt" ]; then
    echo "run.sh: $folder holds no scene.txt" >&2
    exit 2
fi
cd "$root"
scripts/install-deps.sh build
cmake --preset app >/dev/null
cmake --build --preset app
if [ -z "${DISPLAY:-}" ]; then
    echo "There is no display (DISPLAY is not set), so the window cannot open."
    echo "To render the scene to an image instead:"
    echo "  build/app/orbshade-render --scene $(cd "$start" && cd "$folder" && pwd)/scene.txt -o scene.png"
    exit 1
fi
echo "opening the window on $folder/scene.txt, reloaded on every save"
echo "(Space: pause, R: restart, S: save the frame, arrows: pan, Escape: borderless, Q: quit)"
cd "$start"
exec "$root/build/app/orbshade" --watch "$folder"
