#!/usr/bin/env bash
# The README's gallery and the program's icon are what the renderer gives now:
# renders them afresh with scripts/gallery.sh and scripts/icon.sh and compares
# the decoded pixels with the committed PNG files (the bytes of a PNG depend on
# the zlib that wrote it, its pixels only on the renderer). On a difference the
# fresh picture is kept beside the test, and the first differing pixel named.
# Usage: gallery_test.sh SOURCE_DIR RENDERER PNG_TO_PPM
set -u
source_dir=$1
renderer=$2
png_to_ppm=$3
# shellcheck source=test_helpers.sh
. "$(cd "$(dirname "$0")" && pwd)/test_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# same_pixels COMMITTED FRESH: both decode, to the same size and pixels.
same_pixels() {
    local committed=$1 fresh=$2 name offset
    name=$(basename "$fresh")
    "$png_to_ppm" "$committed" "$work/committed.ppm" || return 1
    "$png_to_ppm" "$fresh" "$work/fresh.ppm" || return 1
    cmp -s "$work/committed.ppm" "$work/fresh.ppm" && return 0
    cp "$fresh" "$PWD/fresh-$name"
    if [ "$(head -n 2 "$work/committed.ppm")" != "$(head -n 2 "$work/fresh.ppm")" ]; then
        echo "$committed: the size differs from a fresh render (kept as fresh-$name)"
        return 1
    fi
    # The header "P6\nW H\n255\n", then three bytes a pixel.
    local header width
    header=$(head -n 3 "$work/fresh.ppm" | wc -c)
    width=$(sed -n 2p "$work/fresh.ppm" | cut -d ' ' -f 1)
    offset=$(cmp "$work/committed.ppm" "$work/fresh.ppm" | sed 's/.*byte \([0-9]*\).*/\1/')
    local pixel=$(((offset - 1 - header) / 3))
    echo "$committed: pixel ($((pixel % width)), $((pixel / width))) differs from a fresh" \
        "render (kept as fresh-$name); scripts/gallery.sh and scripts/icon.sh remake them"
    return 1
}

check "gallery renders" "$source_dir/scripts/gallery.sh" "$renderer" "$work/gallery"
for scene in "$source_dir"/scenes/*/scene.txt; do
    name=$(basename "$(dirname "$scene")")
    check "$name is in the gallery" test -s "$source_dir/docs/gallery/$name.png"
    check "$name as rendered now" same_pixels "$source_dir/docs/gallery/$name.png" \
        "$work/gallery/$name.png"
done
for picture in "$source_dir"/docs/gallery/*.png; do
    check "$(basename "$picture") has its scene" \
        test -e "$source_dir/scenes/$(basename "$picture" .png)/scene.txt"
done
check "icon renders" "$source_dir/scripts/icon.sh" "$renderer" "$work/orbshade.png"
check "icon as rendered now" same_pixels "$source_dir/docs/icon/orbshade.png" "$work/orbshade.png"
report
