#!/usr/bin/env bash
# The Windows window program under Wine on a 16-bit display, in Xvfb with
# openbox: the window shows the frame with each channel cut to its top 5, 6 and
# 5 bits, as GDI converts a 32-bit image for that display, not the frame's
# words read as the display's own 16-bit pixels.
# Usage: display_depth_test.sh ORBSHADE_EXE ORBSHADE_RENDER WINDOW_PROBE
set -u
orbshade_exe=$1
render=$2
probe=$3

text_box="120 24 smoothed"  # the frame-time text, in the smoothed system font

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../test_helpers.sh
. "$here/../test_helpers.sh"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; stop_background; rm -rf "$work"' EXIT
cd "$work" || exit 1
start_display 800 600 "$work" 16
wineboot --init >wineboot.log 2>&1 || fail "wineboot failed: $(tail -5 wineboot.log)"
wineserver -w
cp "$here/../still_scene.txt" scene.txt

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
# Within five seconds: the window shows the render at its size, in 5-6-5 bits.
shows_reduced_render() {
    "$render" --scene scene.txt --size "$(info_field width)x$(info_field height)" \
        -o render.ppm >/dev/null 2>&1 &&
        "$probe" reduce render.ppm 5 6 5 reduced.ppm || return 1
    for _ in $(seq 50); do
        "$probe" grab "$window" shot.ppm &&
            "$probe" compare shot.ppm reduced.ppm $text_box >compare.log && return
        sleep 0.1
    done
    cat compare.log
    return 1
}

wine "$orbshade_exe" >stdout 2>stderr &
orbshade_pid=$!
window=$("$probe" find Orbshade 30000) || fail "no window named Orbshade"
check "on a 16-bit display the window shows the frame" shows_reduced_render

"$probe" close "$window"
for _ in $(seq 100); do kill -0 "$orbshade_pid" 2>/dev/null || break; sleep 0.1; done
wait "$orbshade_pid"
status=$?
check "closing exits 0 (got $status)" test "$status" = 0

report
