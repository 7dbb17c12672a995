#!/usr/bin/env bash
# End-to-end test of the Windows programs under Wine, in Xvfb with openbox: one
# Wine prefix for the whole run, in a temporary folder. Output goes to files,
# since Wine's helper processes hold inherited pipes open, and CR LF becomes LF.
# Usage: window_test.sh ORBSHADE_EXE ORBSHADE_RENDER_EXE ORBSHADE_RENDER WINDOW_PROBE
set -u
orbshade_exe=$1
render_exe=$2
render=$3
probe=$4

screen_width=800
screen_height=600
text_box="120 24 smoothed"  # the frame-time text, in the smoothed system font

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
    wineserver -k 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
passes=0
check() {  # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $name"
        failures=$((failures + 1))
    fi
}
fatal() {
    echo "FAIL: $*"
    exit 1
}

mkfifo displayfd
Xvfb -displayfd 4 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 4>displayfd \
    >xvfb.log 2>&1 &
pids+=($!)
read -r -t 10 number <displayfd || fatal "Xvfb did not start"
export DISPLAY=:$number
openbox --sm-disable >openbox.log 2>&1 &
pids+=($!)
wineboot --init >wineboot.log 2>&1 || fatal "wineboot failed: $(tail -5 wineboot.log)"
wineserver -w

cat >scene.txt <<'SCENE'
Scene { Version.Major = 1; Version.Minor = 1; Image.Width = 320; Image.Height = 240;
        NumberOfMaterials = 3; NumberOfSpheres = 2; NumberOfLights = 2; NumberOfPlanes = 1; }
Material0 { Diffuse = 0.35, 0.4, 0.5; Reflection = 0.1; }
Material1 { Diffuse = 0.9, 0.15, 0.1; Reflection = 0.5; Specular = 1; Power = 60; }
Material2 { Diffuse = 0.2, 0.8, 0.3; Reflection = 0.2; Specular = 0.4; Power = 15; }
Sphere0 { Center = 200, 220, 0; Size = 120; Material.Id = 1; }
Sphere1 { Center = 520, 300, -40; Size = 100; Material.Id = 2; }
Light0 { Position = -500, -400, -1400; Intensity = 1.5, 1.3, 1.1; }
Light1 { Position = 1400, 300, -900; Intensity = 0.35, 0.45, 0.8; }
Plane0 { Normal = 0, 0, -1; Center = 0, 0, 250; Material.Id = 0; }
SCENE

# The same bytes from the Windows renderer as from the Linux one.
wine "$render_exe" --scene scene.txt --size 200x150 -o windows.ppm >render.out 2>&1
"$render" --scene scene.txt --size 200x150 -o linux.ppm
check "orbshade-render.exe gives the Linux bytes" cmp -s windows.ppm linux.ppm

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
window=$("$probe" find Orbshade 30000) || fatal "no window named Orbshade"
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

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
