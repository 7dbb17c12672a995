#!/usr/bin/env bash
# End-to-end test of the Windows programs under Wine, in Xvfb with openbox: one
# Wine prefix for the whole run, in a temporary folder. Output goes to files,
# since Wine's helper processes hold inherited pipes open, and CR LF becomes LF.
# Usage: window_test.sh ORBSHADE_EXE ORBSHADE_RENDER_EXE ORBSHADE_RENDER WINDOW_PROBE SCENES
set -u
orbshade_exe=$1
render_exe=$2
render=$3
probe=$4
scenes=$5

screen_width=800
screen_height=600
text_box="120 24 smoothed"  # the frame-time text, in the smoothed system font

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../test_helpers.sh
. "$here/../test_helpers.sh"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; stop_background; rm -rf "$work"' EXIT
cd "$work" || exit 1
start_display $screen_width $screen_height "$work"
wineboot --init >wineboot.log 2>&1 || fail "wineboot failed: $(tail -5 wineboot.log)"
wineserver -w
cp "$here/../still_scene.txt" scene.txt

# Each .exe runs on its own: it imports Windows' own DLLs only.
system_dlls_only() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' |
        grep -v -i -x -E 'kernel32.dll|msvcrt.dll|user32.dll|gdi32.dll' | sed 's/^/  imports /'
    [ "${PIPESTATUS[2]}" = 1 ]
}
check "orbshade.exe imports system DLLs only" system_dlls_only "$orbshade_exe"
check "orbshade-render.exe imports system DLLs only" system_dlls_only "$render_exe"

# The window program's --help and --version reach the console it was started
# from (a window program has none of its own), and a file it is sent to.
wine cmd /c "$(winepath -w "$orbshade_exe") --version" >console.out 2>&1
check "orbshade.exe --version in the console it was started from" \
    grep -q '^orbshade [0-9.]*' console.out
wine "$orbshade_exe" --help >help.out 2>&1
check "orbshade.exe --help to a file" grep -q '^usage: orbshade' help.out

# The same bytes from the Windows renderer as from the Linux one, at every
# tracing level this CPU has (the many-spheres scene takes the sphere index).
"$render" --scene scene.txt --size 200x150 -o linux.ppm
wine "$render_exe" --scene scene.txt --size 200x150 -o windows.ppm >render.out 2>&1
check "orbshade-render.exe gives the Linux bytes" cmp -s windows.ppm linux.ppm
for name in default many-spheres; do
    "$render" --scene "$scenes/$name/scene.txt" --size 160x120 --frames 3 -o "linux-$name.ppm"
done
for level in literal sse2 avx2; do
    "$render" --simd $level --frames 0 --scene scene.txt >/dev/null 2>&1 || continue
    for name in default many-spheres; do
        wine "$render_exe" --simd $level --scene "$scenes/$name/scene.txt" --size 160x120 \
            --frames 3 -o "windows-$name-$level.ppm" >render.out 2>&1
        check "orbshade-render.exe --simd $level gives the Linux bytes on $name" \
            cmp -s "windows-$name-$level.ppm" "linux-$name.ppm"
    done
done

# --bench's checksum of the last frame, and its rays, are those on Linux.
wine "$render_exe" --scene "$scenes/default/scene.txt" --size 96x72 --origin 130,220 --frames 3 \
    --bench -o bench.ppm >bench.out 2>&1
check "orbshade-render.exe --bench gives the Linux checksum and rays" grep -q \
    '^rays 128829 in the last frame .* checksum 6a834811bc24ca5d' bench.out

# PNG from the same encoder and zlib: the same file; written twice, the second
# replaces the first (a rename over an existing file); the default name works.
"$render" --scene scene.txt --size 200x150 -o linux.png
for _ in 1 2; do wine "$render_exe" --scene scene.txt --size 200x150 -o windows.png >render.out 2>&1; done
check "orbshade-render.exe writes the Linux PNG, also over an old one" cmp -s windows.png linux.png
check "no temporary file left" test "$(ls | grep -c '\.tmp')" = 0
wine "$render_exe" --scene scene.txt --size 20x10 >render.out 2>&1
check "orbshade-render.exe writes its default frame.png" test -s frame.png
# Numbers at the edges of conversion read to the same bits as on Linux.
cat >numbers.txt <<'SCENE'
Scene { Version.Major = 1; Version.Minor = 1; NumberOfMaterials = 1; NumberOfSpheres = 2;
        NumberOfLights = 2; NumberOfPlanes = 1; }
Material0 { Diffuse = 0x1.99999ap-1, 0.30000000000000001665, 1e-46; Specular = 0.7;
            Power = 12.500000000000000000000000001; Reflection = 0x.8p-1; }
Sphere0 { Center = 100.00000000000001, 75.5e0, 1e1; Size = 3.40282357e1; }
Sphere1 { Center = 60, 40, 0; Size = 20.0000009536743164; }
Light0 { Position = -1e39, 0, -100; Intensity = 0.35, 0.4, 0x1p-2; }
Light1 { Position = 100, 50, -200; Intensity = 0.123456789012345678901234567890123; }
Plane0 { Center = 0, 140, 0; Normal = 0, -1, -0.1e-0; }
SCENE
"$render" --scene numbers.txt --size 200x150 -o linux-numbers.ppm
wine "$render_exe" --scene numbers.txt --size 200x150 -o windows-numbers.ppm >render.out 2>&1
check "orbshade-render.exe reads numbers to the Linux bits" cmp -s windows-numbers.ppm linux-numbers.ppm

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
expect_window_shows_render() {
    local width height
    width=$(info_field width)
    height=$(info_field height)
    "$probe" grab "$window" shot.ppm &&
        "$render" --scene scene.txt --size "${width}x${height}" -o render.ppm &&
        "$probe" compare shot.ppm render.ppm $text_box
}

wine "$orbshade_exe" >stdout 2>stderr &
orbshade_pid=$!
window=$("$probe" find Orbshade 30000) || fail "no window named Orbshade"
sleep 2
check "the window shows the frame" expect_window_shows_render

xdotool key --window "$window" Escape
sleep 1.5
check "Escape: borderless, above, at the origin with the screen's size" \
    grep -q "^x=0 y=0 width=$screen_width height=$screen_height above=1 decorated=0 " \
    <("$probe" info "$window")
check "the borderless window shows the frame" expect_window_shows_render
xdotool key --window "$window" Escape
sleep 1.5
check "Escape again: framed and above" grep -q "above=1 decorated=1 " <("$probe" info "$window")

"$probe" close "$window"
for _ in $(seq 100); do kill -0 "$orbshade_pid" 2>/dev/null || break; sleep 0.1; done
wait "$orbshade_pid"
status=$?
check "closing exits 0 (got $status)" test "$status" = 0

printf 'Scene { Version.Major = 1; Version.Minor = 1; NumberOfSpheres = 1; }\n' >scene.txt
wine "$orbshade_exe" >stdout 2>stderr
status=$?
check "a bad scene exits 1 (got $status)" test "$status" = 1
tr -d '\r' <stdout >stdout.lf
check "a bad scene prints the two messages" cmp -s stdout.lf <(printf \
    'Mal formed Scene file : Missing Sphere section.\nFailure when reading the Scene file')

report
