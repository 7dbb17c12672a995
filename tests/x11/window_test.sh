#!/usr/bin/env bash
# End-to-end tests of the window program on X11. Each case starts its own Xvfb
# (24-bit, display number chosen by the server) and openbox, in a folder of its
# own with its own scene.txt.
# Usage: window_test.sh CASE ORBSHADE ORBSHADE_RENDER WINDOW_PROBE SCENES_DIR
set -u
case_name=$1
orbshade=$2
render=$3
probe=$4
scenes=$5

screen_width=800
screen_height=600
text_box="80 16"  # holds the frame-time text, "%d ms" in the server's 6 x 13 font

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../test_helpers.sh
. "$here/../test_helpers.sh"
work=$(mktemp -d)
trap 'stop_background; rm -rf "$work"' EXIT
cd "$work" || exit 1

write_still_scene() { cp "$here/../still_scene.txt" scene.txt; }

start_orbshade() {  # [COMMAND PREFIX...], such as taskset -c 0
    timeout 120 "$@" "$orbshade" >"$work/stdout" 2>"$work/stderr" &
    orbshade_pid=$!
    background_pids+=($orbshade_pid)
    window=$("$probe" find Orbshade 10000) || fail "no window named Orbshade: $(cat "$work/stderr")"
    for _ in $(seq 300); do
        [ "$(info_field mapped)" = 1 ] && return
        sleep 0.1
    done
    fail "the window was never shown: $("$probe" info "$window"); orbshade: $(cat "$work/stderr");" \
        "openbox: $(cat "$work/openbox.log")"
}

# Waits until the window's client size is WIDTH x HEIGHT, TRIES tenths of a
# second at most (default 50).
wait_for_size() {  # WIDTH HEIGHT [TRIES]
    for _ in $(seq "${3:-50}"); do
        "$probe" info "$window" | grep -q " width=$1 height=$2 " && { sleep 0.5; return; }
        sleep 0.1
    done
    fail "the window did not reach $1x$2: $("$probe" info "$window")"
}

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

# grab FILE: the window's pixels, retried while a busy machine has not shown it yet.
grab() {
    for _ in $(seq 20); do
        "$probe" grab "$window" "$1" && return
        sleep 0.25
    done
    fail "cannot read the window back"
}

# The window's pixels equal orbshade-render's of the same scene at the client
# size, outside the frame-time text. A frame of the new size may take a while on
# a loaded machine, so the window gets a few seconds to show it.
expect_window_shows_render() {  # [TRIES], a quarter second each (default 20)
    local width height
    width=$(info_field width)
    height=$(info_field height)
    "$render" --scene scene.txt --size "${width}x${height}" -o render.ppm >/dev/null ||
        fail "orbshade-render failed"
    for _ in $(seq "${1:-20}"); do
        grab shot.ppm
        # shellcheck disable=SC2086
        "$probe" compare shot.ppm render.ppm $text_box >compare.log && return
        sleep 0.25
    done
    cp shot.ppm "${TMPDIR:-/tmp}/orbshade_${case_name}_window.ppm"
    fail "the window does not show the frame rendered at ${width}x${height}: $(cat compare.log)"
}

# CPU time (user and system) that orbshade has used so far, in clock ticks; the
# started process is timeout, orbshade is its child.
cpu_ticks() {
    local stat rest
    for stat in /proc/[0-9]*/stat; do
        rest=$(cat "$stat" 2>/dev/null) || continue
        rest=${rest##*) }  # the fields after the command name: state, parent, ...
        set -- $rest
        if [ "$2" = "$orbshade_pid" ]; then
            echo $((${12} + ${13}))  # user and system time
            return
        fi
    done
    echo "no child of $orbshade_pid" >&2
    return 1
}

# Grabs the window again and again for about a second: every paint shows the
# frame it has at that frame's own size, and black beyond it (never a frame read
# with another row length). The reference is rendered at WIDTHxHEIGHT; the view
# does not scale, so a smaller frame is its top-left corner.
expect_paints_unsheared() {
    "$render" --scene scene.txt --size "$1" -o large.ppm >/dev/null || fail "orbshade-render failed"
    for i in $(seq 8); do
        "$probe" grab "$window" "paint$i.ppm" || continue
        # shellcheck disable=SC2086
        "$probe" compare "paint$i.ppm" large.ppm $text_box black-allowed >compare.log || {
            cp "paint$i.ppm" "${TMPDIR:-/tmp}/orbshade_${case_name}_window.ppm"
            fail "paint $i after the resize: $(cat compare.log)"
        }
        sleep 0.1
    done
}

expect_still_running() {
    kill -0 "$orbshade_pid" 2>/dev/null || fail "orbshade ended: $(cat "$work/stderr")"
}

# expect_ends_within TENTHS WHAT: orbshade ends, with exit status 0, within
# TENTHS tenths of a second.
expect_ends_within() {
    for _ in $(seq "$1"); do
        kill -0 "$orbshade_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$orbshade_pid" 2>/dev/null && fail "$2: still running after $(($1 / 10)) s"
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "$2: exit status $status: $(cat "$work/stderr")"
}

# A frame that takes seconds, under way: 4000 x 4000 pixels of mirror-box, ten
# reflections everywhere, on the one core that orbshade has.
start_long_frame() {
    xdotool windowsize "$window" 4000 4000
    wait_for_size 4000 4000
    sleep 1
}

case $case_name in
appears)
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    xprop -id "$window" WM_NAME | grep -q '= "Orbshade"$' || fail "WM_NAME"
    xprop -id "$window" _NET_WM_NAME | grep -q '= "Orbshade"$' || fail "_NET_WM_NAME"
    sleep 1
    expect_window_shows_render
    ;;
escape)
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    xdotool key --window "$window" Escape
    wait_for_size $screen_width $screen_height
    "$probe" info "$window" | grep -q "^x=0 y=0 width=$screen_width height=$screen_height above=1 decorated=0 " ||
        fail "borderless: $("$probe" info "$window")"
    expect_window_shows_render
    xdotool key --window "$window" Escape
    sleep 1
    "$probe" info "$window" | grep -q "above=1 decorated=1 " ||
        fail "framed again: $("$probe" info "$window")"
    [ "$(info_field width)" = $screen_width ] || fail "framed size: $("$probe" info "$window")"
    expect_still_running
    ;;
resize)
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    xdotool windowsize "$window" 300 200
    wait_for_size 300 200
    expect_window_shows_render
    # Minimized the client area is 0 x 0; restored it renders again.
    xdotool windowminimize --sync "$window"
    sleep 0.5
    expect_still_running
    xdotool windowmap --sync "$window"
    wait_for_size 300 200
    expect_window_shows_render
    ;;
resize-paints)
    # One core for a slow scene: each frame takes a good part of a second, so
    # the paints right after a resize come before the frame of the new size.
    start_display $screen_width $screen_height "$work"
    cp "$scenes/many-spheres/scene.txt" scene.txt
    start_orbshade taskset -c 0
    expect_window_shows_render 240  # the first frame, slow under the sanitizers
    xdotool key --window "$window" Escape  # 640x480 to the screen's 800x600
    expect_paints_unsheared ${screen_width}x${screen_height}
    # The key is handled once the frame in progress is done, which takes about
    # ten seconds on one core under the sanitizers.
    wait_for_size $screen_width $screen_height 300
    xdotool windowsize "$window" 300 200
    expect_paints_unsheared ${screen_width}x${screen_height}
    expect_still_running
    ;;
long-frame)
    # A new size, Q and a close, each during a frame of seconds (a minute and
    # more under the sanitizers), take effect at once: the frame is dropped.
    start_display $screen_width $screen_height "$work"
    cp "$scenes/mirror-box/scene.txt" scene.txt
    start_orbshade taskset -c 0
    start_long_frame
    xdotool windowsize "$window" 300 200
    wait_for_size 300 200
    expect_window_shows_render 16
    start_long_frame
    xdotool key --window "$window" q
    xdotool keyup q 2>/dev/null
    expect_ends_within 30 "Q during a long frame"
    start_orbshade taskset -c 0
    start_long_frame
    "$probe" close "$window"
    expect_ends_within 30 "a close during a long frame"
    ;;
minimized-idle)
    # A minimized window renders nothing, whatever sizes it gets meanwhile.
    start_display $screen_width $screen_height "$work"
    cp "$scenes/many-spheres/scene.txt" scene.txt
    start_orbshade
    # Unmapped by hand rather than iconified by the window manager, so that
    # the sizes below reach the window itself while it is not shown.
    xdotool windowunmap --sync "$window"
    sleep 0.5
    xdotool windowsize "$window" 500 400
    xdotool key --window "$window" Escape
    # A frame that was under way when the window went may take a while to
    # finish (seconds under the sanitizers on two cores); after it, two seconds
    # must pass all but idle. Rendering on would never get there.
    ticks_per_second=$(getconf CLK_TCK)
    idle=0
    for _ in $(seq 30); do
        before=$(cpu_ticks)
        sleep 2
        used=$(($(cpu_ticks) - before))
        [ "$used" -le $((ticks_per_second / 5)) ] && { idle=1; break; }
    done
    [ "$idle" = 1 ] ||
        fail "minimized, it kept using CPU: $used ticks (of $ticks_per_second a second) in the last 2 s"
    xdotool windowmap --sync "$window"
    sleep 1
    expect_still_running
    expect_window_shows_render 240  # a slow scene, the more so under the sanitizers
    ;;
beyond-screen)
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    # More pixels than the monitor the buffer was sized by.
    xdotool windowsize "$window" 1400 1000
    wait_for_size 1400 1000
    expect_still_running
    expect_window_shows_render
    ;;
animates)
    start_display $screen_width $screen_height "$work"
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade
    sleep 1
    grab first.ppm
    sleep 0.5
    grab second.ppm
    # shellcheck disable=SC2086
    ! "$probe" compare first.ppm second.ppm $text_box >/dev/null || fail "the spheres do not move"
    ;;
close)
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    sleep 0.5
    "$probe" close "$window"
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "exit status $status after closing: $(cat "$work/stderr")"
    ;;
destroyed)
    # Another program destroys the window: a close, not an X error.
    start_display $screen_width $screen_height "$work"
    write_still_scene
    start_orbshade
    sleep 0.5
    xdotool windowclose "$window"
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "exit status $status after the window was destroyed: $(cat "$work/stderr")"
    grep -qx 'Orbshade: the window was destroyed by another program' "$work/stderr" ||
        fail "no word of the destruction: $(cat "$work/stderr")"
    ! grep -q 'X Error' "$work/stderr" || fail "an X error: $(cat "$work/stderr")"
    ;;
bad-scene)
    start_display $screen_width $screen_height "$work"
    printf 'Scene { Version.Major = 1; Version.Minor = 1; NumberOfSpheres = 1; }\n' >scene.txt
    timeout 20 "$orbshade" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" = 1 ] || fail "exit status $status for a bad scene"
    printf 'Mal formed Scene file : Missing Sphere section.\nFailure when reading the Scene file' |
        cmp -s - "$work/stdout" || fail "messages: $(cat "$work/stdout")"
    ! "$probe" find Orbshade 500 >/dev/null || fail "a window appeared"
    ;;
no-display)
    write_still_scene
    for display in "" ":9999"; do
        DISPLAY=$display timeout 20 "$orbshade" >"$work/stdout" 2>"$work/stderr"
        status=$?
        [ "$status" = 1 ] || fail "exit status $status without a display ('$display')"
        grep -q '^Orbshade: cannot open display' "$work/stderr" ||
            fail "message without a display: $(cat "$work/stderr")"
    done
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
