#!/usr/bin/env bash
# End-to-end test of the Windows window program as an editing loop, under Wine
# in Xvfb with openbox: a scene given on the command line, reload on save
# (--watch, also in a folder deleted and made again, and F5), and the keys that
# pause, restart, save a frame, pan and quit. Output goes to files, since
# Wine's helper processes hold inherited pipes open, and CR LF becomes LF.
# Usage: editing_test.sh ORBSHADE_EXE ORBSHADE_RENDER WINDOW_PROBE SCENES
set -u
orbshade_exe=$1
render=$2
probe=$3
scenes=$4

screen_width=800
screen_height=600
# The smoothed system font: the frame time alone, and with two lines below it.
one_line="120 20 smoothed"
three_lines="320 64 smoothed"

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

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
press() { xdotool key --window "$window" "$@" 2>/dev/null; }
# A shot of the screen as PNG into $ORBSHADE_SHOTS, when that names a folder.
shoot() {
    [ -n "${ORBSHADE_SHOTS:-}" ] && "$probe" grab root "$ORBSHADE_SHOTS/wine-$1.png"
    return 0
}
render_scene() {  # OUT [ORBSHADE-RENDER OPTIONS...]: scene.txt at the window's size
    local out=$1
    shift
    "$render" --scene scene.txt --size "$(info_field width)x$(info_field height)" "$@" \
        -o "$out" >/dev/null
}
# shows REFERENCE BOXW BOXH [smoothed]: the window shows the reference outside
# the text box, within five seconds.
shows() {
    for _ in $(seq 50); do
        "$probe" grab "$window" shot.ppm && "$probe" compare shot.ppm "$@" >compare.log && return
        sleep 0.1
    done
    cat compare.log
    return 1
}
stderr_lines() { tr -d '\r' <stderr | grep -c .; }
differs() { ! "$@" >/dev/null; }

# A folder written with backslashes stands for its scene.txt, joined the same way.
mkdir -p scenes/still
cp "$here/../still_scene.txt" scenes/still/scene.txt
wine "$orbshade_exe" 'scenes\still' >stdout 2>stderr &
orbshade_pid=$!
window=$("$probe" find 'Orbshade - scenes\still\scene.txt' 30000)
check "a folder written with backslashes is titled by its scene.txt" test -n "$window"
# Closed through the window manager: after a window closed by Q, Wine may hand
# that Q on to its next window.
if [ -n "$window" ]; then "$probe" close "$window"; else wineserver -k; fi
wait "$orbshade_pid"

cp "$here/../still_scene.txt" scene.txt
wine "$orbshade_exe" --watch scene.txt >stdout 2>stderr &
orbshade_pid=$!
window=$("$probe" find "Orbshade - scene.txt" 30000) || fail "no window named Orbshade - scene.txt"
sleep 2
check "the window opens at the scene's image size" \
    test "$(info_field width)x$(info_field height)" = 320x240
render_scene first.ppm
check "the window shows the scene" shows first.ppm $one_line
shoot loaded

# Reload on save: a good edit in place, a broken one, then the fix renamed
# over the file.
sed 's/Diffuse = 0.9, 0.15, 0.1/Diffuse = 0.1, 0.3, 0.95/' "$here/../still_scene.txt" >edit.txt
cat edit.txt >scene.txt
render_scene second.ppm
check "a saved edit is shown" shows second.ppm $one_line
sed 's/NumberOfSpheres = 2/NumberOfSpheres = 3/' edit.txt >scene.txt
for _ in $(seq 50); do
    grep -q ': error: ' stderr && break
    sleep 0.1
done
sleep 0.5
check "a broken edit is reported on standard error" cmp -s <(tr -d '\r' <stderr) <(printf \
    'scene.txt:3: error: Sphere2 is missing: NumberOfSpheres = 3 asks for Sphere0 to Sphere2\n')
check "a broken edit keeps the last frame" shows second.ppm 320 40 smoothed
check "and draws the error over it" differs "$probe" compare shot.ppm second.ppm $one_line
shoot error
cp "$here/../still_scene.txt" scene.tmp
mv scene.tmp scene.txt
check "the fix renamed over the file is shown, the error gone" shows first.ppm $one_line
check "one line on standard error in all" test "$(stderr_lines)" = 1

# Keys, on a scene that moves: F5 loads it at once (the watch would as well);
# a second later, paused, R shows its first frame again.
cp "$scenes/default/scene.txt" scene.txt
press F5
sleep 1
# Each paint composes the frame and its time before they reach the screen.
check "no grab of the moving frames misses their time" \
    test "$("$probe" text-gaps "$window" 1000 0 0 20 10)" = 0
press space r
render_scene start.ppm
check "Space and R: paused at the file's positions" shows start.ppm 120 40 smoothed
check "with a line that says so" differs "$probe" compare shot.ppm start.ppm $one_line
shoot paused
sleep 0.5
check "paused, the frame stays" shows start.ppm 120 40 smoothed

# S: the frame as PNG, the same file as orbshade-render's.
press s
for _ in $(seq 50); do [ -e orbshade-0001.png ] && break; sleep 0.1; done
render_scene start.png
check "S saves orbshade-0001.png, the rendered frame" cmp -s orbshade-0001.png start.png
check "and prints its name" grep -q '^saved orbshade-0001.png' <(tr -d '\r' <stdout)
shoot saved

# Arrows pan by whole pixels: the region of a larger render.
width=$(info_field width)
height=$(info_field height)
press Right shift+Down
"$render" --scene scene.txt --size "$((width + 16))x$((height + 128))" -o large.ppm >/dev/null
"$probe" crop large.ppm 16 128 "$width" "$height" region.ppm
check "arrows pan the view" shows region.ppm $three_lines
shoot panned
press Home
check "Home pans back" shows start.ppm $three_lines

# A second window, on a folder that is deleted: a line says that it is not
# watching the folder, until a folder of that name is back with the scene in
# it, which is loaded. It opens before the first one quits and is closed
# through the window manager: after a window closed by Q, Wine may hand that
# Q on to its next window.
first_window=$window
mkdir -p scenes
cp "$here/../still_scene.txt" scenes/scene.txt
wine "$orbshade_exe" --watch scenes >stdout2 2>stderr2 &
second_pid=$!
window=$("$probe" find "Orbshade - scenes/scene.txt" 30000) ||
    fail "no window named Orbshade - scenes/scene.txt"
"$render" --scene scenes/scene.txt --size "$(info_field width)x$(info_field height)" \
    -o folder.ppm >/dev/null
check "a second window, on a folder, shows its scene" shows folder.ppm $one_line
rm -rf scenes
for _ in $(seq 50); do
    grep -q 'not watching' stderr2 && break
    sleep 0.1
done
check "the folder deleted: the watch is down, on standard error" \
    grep -qx 'Orbshade: not watching .*scenes: No such file or directory; retrying' \
    <(tr -d '\r' <stderr2)
check "and below the frame time" shows folder.ppm 320 40 smoothed
check "on the second line" differs "$probe" compare shot.ppm folder.ppm $one_line
shoot down
mkdir scenes.new
cp edit.txt scenes.new/scene.txt
mv scenes.new scenes
check "a folder of that name made again is loaded, the line gone" shows second.ppm $one_line
shoot back
"$probe" close "$window"
for _ in $(seq 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
wait "$second_pid"
status=$?
check "closed, it ends with status 0 (got $status)" test "$status" = 0
window=$first_window

press q
for _ in $(seq 100); do kill -0 "$orbshade_pid" 2>/dev/null || break; sleep 0.1; done
wait "$orbshade_pid"
status=$?
check "Q quits with status 0 (got $status)" test "$status" = 0

report
