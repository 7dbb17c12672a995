#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into a
# scratch folder (never into the system) and checks what it holds: both
# programs, the sample scenes, compressed manual pages that name the package's
# own paths, the README with the pictures it links, the license and Debian's
# copyright file, a valid desktop entry with its icon, the maintainer the build
# was given, dependencies from the binaries, stripped programs, a changelog, a
# renderer that works from where it was unpacked, and, where lintian is
# installed, no error or warning of Debian's package checker but for the
# placeholder address of an unconfigured maintainer.
# Usage: deb_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../test_helpers.sh
. "$source_dir/tests/test_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
check "a .deb was made" test -f "$deb"
dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
for file in bin/orbshade bin/orbshade-render share/man/man1/orbshade.1.gz \
            share/man/man1/orbshade-render.1.gz share/doc/orbshade/README.md \
            share/doc/orbshade/copyright share/doc/orbshade/changelog.gz \
            share/orbshade/scenes/default/scene.txt share/orbshade/scenes/still-life/scene.txt \
            share/applications/orbshade.desktop share/icons/hicolor/256x256/apps/orbshade.png; do
    check "holds $file" test -s "$root/$file"
done
check "the license once, in the copyright file" test ! -e "$root/share/doc/orbshade/LICENSE"
for program in orbshade orbshade-render; do
    check "$program is stripped" bash -c "! file '$root/bin/$program' | grep -q 'not stripped'"
done
check "changelog is gzip" gzip -t "$root/share/doc/orbshade/changelog.gz"
check "changelog names the version" bash -c \
    "zcat '$root/share/doc/orbshade/changelog.gz' | head -n 1 | grep -q \"(\$(dpkg-deb -f '$deb' Version))\""
check "depends on the C++ and OpenMP run times" bash -c \
    "dpkg-deb -f '$deb' Depends | grep -q libgomp1 && dpkg-deb -f '$deb' Depends | grep -q libstdc++6"

# The maintainer is the one the build was configured with, as NAME <ADDRESS>.
maintainer=$(sed -n 's/^ORBSHADE_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
check "maintainer from the build" test "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer"
check "maintainer is NAME <ADDRESS>" bash -c \
    "dpkg-deb -f '$deb' Maintainer | grep -Eqx '[^<>]+ <[^<>@ ]+@[^<>@ ]+>'"

# Manual pages: compressed, and every path they name is one of the package.
check "no uncompressed manual page" bash -c "! find '$root/share/man' -type f ! -name '*.gz' | grep -q ."
for page in orbshade orbshade-render; do
    gz=$root/share/man/man1/$page.1.gz
    check "$page.1.gz is gzip" gzip -t "$gz"
    check "$page.1 has no placeholder left" bash -c "! zcat '$gz' | grep -q '@'"
    check "$page.1 names the package's paths" bash -c "zcat '$gz' | grep -q /usr/share/orbshade/scenes"
    for path in $(zcat "$gz" | grep -o '/usr/[A-Za-z0-9_./-]*' | sed 's/[.]$//' | sort -u); do
        check "$page.1 names $path, which is installed" test -e "$work/root$path"
    done
done

# The README's pictures and tables stand where its links lead.
readme=$root/share/doc/orbshade/README.md
links=$(grep -o '](docs/[^)]*)' "$readme" | sed 's/^](//; s/)$//' | sort -u)
check "the README links pictures" test -n "$links"
for link in $links; do
    check "README link $link" test -s "$root/share/doc/orbshade/$link"
done

# Debian's copyright format, with the license text of LICENSE.
copyright=$root/share/doc/orbshade/copyright
check "copyright format" grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "copyright holder" grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright"
check "copyright license" grep -qx 'License: Expat' "$copyright"
check "copyright text is LICENSE's" cmp -s \
    <(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^[.]$//') \
    <(sed '1,/^Copyright (c)/d' "$source_dir/LICENSE" | sed '/./,$!d')

# The desktop entry: valid, and pointing at the installed program, a scene
# folder and the icon.
desktop=$root/share/applications/orbshade.desktop
check "desktop entry is valid" desktop-file-validate "$desktop"
check "desktop entry runs the installed program" grep -qx 'Exec=/usr/bin/orbshade' "$desktop"
scene_dir=$(sed -n 's/^Path=//p' "$desktop")
check "desktop entry starts in a scene folder" test -s "$work/root$scene_dir/scene.txt"
check "desktop entry's icon" grep -qx 'Icon=orbshade' "$desktop"
check "icon decodes at 256 x 256" bash -c \
    "'$build/tests/png_to_ppm' '$root/share/icons/hicolor/256x256/apps/orbshade.png' '$work/icon.ppm' &&
     head -n 2 '$work/icon.ppm' | tail -n 1 | grep -qx '256 256'"

if command -v lintian >/dev/null; then
    check "lintian finds nothing but the placeholder address" lintian --fail-on error,warning \
        --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog "$deb"
fi

check "version" bash -c "'$root/bin/orbshade-render' --version | grep -qx 'orbshade-render [0-9.]*'"
check "renders a sample scene" "$root/bin/orbshade-render" \
    --scene "$root/share/orbshade/scenes/still-life/scene.txt" --size 64x48 -o "$work/still.png"
check "the image" test -s "$work/still.png"
report
