#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into a
# scratch folder (never into the system) and checks what it holds: both
# programs, the sample scenes, the manual pages, the license, dependencies from
# the binaries, and a renderer that works from where it was unpacked.
# Usage: deb_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
# shellcheck source=../test_helpers.sh
. "$(cd "$(dirname "$0")/.." && pwd)/test_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
check "a .deb was made" test -f "$deb"
dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
for file in bin/orbshade bin/orbshade-render share/man/man1/orbshade.1 \
            share/man/man1/orbshade-render.1 share/doc/orbshade/README.md \
            share/doc/orbshade/LICENSE share/orbshade/scenes/default/scene.txt \
            share/orbshade/scenes/still-life/scene.txt; do
    check "holds $file" test -s "$root/$file"
done
check "depends on the C++ and OpenMP run times" bash -c \
    "dpkg-deb -f '$deb' Depends | grep -q libgomp1 && dpkg-deb -f '$deb' Depends | grep -q libstdc++6"
check "version" bash -c "'$root/bin/orbshade-render' --version | grep -qx 'orbshade-render [0-9.]*'"
check "renders a sample scene" "$root/bin/orbshade-render" \
    --scene "$root/share/orbshade/scenes/still-life/scene.txt" --size 64x48 -o "$work/still.png"
check "the image" test -s "$work/still.png"
report
