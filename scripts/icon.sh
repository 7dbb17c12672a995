#!/usr/bin/env bash
# Renders the program's icon, the scene docs/icon/scene.txt, to FILE (default
# docs/icon/orbshade.png), which the package installs as the desktop entry's
# icon. tests/gallery_test.sh checks that the committed icon is what the
# renderer gives now.
# Usage: scripts/icon.sh [RENDERER [FILE]]
#        (default build/release/orbshade-render and docs/icon/orbshade.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
renderer=$(realpath "${1:-$source_dir/build/release/orbshade-render}")
"$renderer" --scene "$source_dir/docs/icon/scene.txt" -o "${2:-$source_dir/docs/icon/orbshade.png}"
