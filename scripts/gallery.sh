#!/usr/bin/env bash
# Renders the README's gallery: every sample scene, scenes/NAME/scene.txt, at
# its own image size to FOLDER/NAME.png (default docs/gallery), and removes
# the pictures of scenes that are gone. tests/gallery_test.sh checks that the
# committed pictures are what the renderer gives now.
# Usage: scripts/gallery.sh [RENDERER [FOLDER]]
#        (default build/release/orbshade-render and docs/gallery)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
renderer=$(realpath "${1:-$source_dir/build/release/orbshade-render}")
folder=${2:-$source_dir/docs/gallery}
mkdir -p "$folder"
for scene in "$source_dir"/scenes/*/scene.txt; do
    name=$(basename "$(dirname "$scene")")
    "$renderer" --scene "$scene" -o "$folder/$name.png"
done
for picture in "$folder"/*.png; do
    name=$(basename "$picture" .png)
    [ -e "$source_dir/scenes/$name/scene.txt" ] || rm -f "$picture"
done
