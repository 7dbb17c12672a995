#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds Orbshade and opens its window on
# a scene (a scene file, or a folder that holds scene.txt; default
# scenes/default), watching it: every save of the scene shows at once. Frames
# saved with S land in the folder this script is started from.
# Usage: scripts/run.sh [SCENE]
# It builds in build/app, so the release build of the tests keeps its options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scene=${1:-$root/scenes/default}
file=$scene
[ -d "$scene" ] && file=$scene/scene.txt
if [ ! -f "$file" ]; then
    echo "run.sh: $scene is neither a scene file nor a folder that holds scene.txt" >&2
    exit 2
fi
# Named from the root, so that the commands below work from any folder.
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
start=$PWD
cd "$root"
scripts/install-deps.sh build
cmake --preset app >/dev/null
cmake --build --preset app
if [ -z "${DISPLAY:-}" ]; then
    echo "There is no display (DISPLAY is not set), so the window cannot open."
    echo "To render the scene to an image instead:"
    printf '  %q --scene %q -o scene.png\n' "$root/build/app/orbshade-render" "$file"
    exit 1
fi
echo "opening the window on $file, reloaded on every save"
echo "(Space: pause, R: restart, S: save the frame, arrows: pan, Escape: borderless, Q: quit)"
cd "$start"
exec "$root/build/app/orbshade" --watch "$file"
