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

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL ($case_name): $*"
    exit 1
}

start_display() {
    local fifo=$work/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 4 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
        4>"$fifo" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    local number
    read -r -t 10 number <"$fifo" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$number
}

start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
        sleep 0.1
    done
    fail "openbox did not start"
}

# A scene of two spheres, so that nothing moves and every frame is the same.
write_still_scene() {
    cat >scene.txt <<'EOF'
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
EOF
}

start_orbshade() {
    timeout 120 "$orbshade" >"$work/stdout" 2>"$work/stderr" &
    orbshade_pid=$!
    pids+=($orbshade_pid)
    window=$("$probe" find Orbshade 10000) || fail "no window named Orbshade: $(cat "$work/stderr")"
}

# Waits until the window's client size is WIDTH x HEIGHT.
wait_for_size() {
    for _ in $(seq 50); do
        "$probe" info "$window" | grep -q " width=$1 height=$2 " && { sleep 0.5; return; }
        sleep 0.1
    done
    fail "the window did not reach $1x$2: $("$probe" info "$window")"
}

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

# The window's pixels equal orbshade-render's of the same scene at the client size,
# outside the frame-time text.
expect_window_shows_render() {
    local width height
    width=$(info_field width)
    height=$(info_field height)
    "$probe" grab "$window" shot.ppm || fail "cannot read the window back"
    "$render" --scene scene.txt --size "${width}x${height}" -o render.ppm >/dev/null ||
        fail "orbshade-render failed"
    # shellcheck disable=SC2086
    "$probe" compare shot.ppm render.ppm $text_box || {
        cp shot.ppm "${TMPDIR:-/tmp}/orbshade_${case_name}_window.ppm"
        fail "the window does not show the rendered frame at ${width}x${height}"
    }
}

expect_still_running() {
    kill -0 "$orbshade_pid" 2>/dev/null || fail "orbshade ended: $(cat "$work/stderr")"
}

case $case_name in
appears)
    start_display
    start_window_manager
    write_still_scene
    start_orbshade
    xprop -id "$window" WM_NAME | grep -q '= "Orbshade"$' || fail "WM_NAME"
    xprop -id "$window" _NET_WM_NAME | grep -q '= "Orbshade"$' || fail "_NET_WM_NAME"
    sleep 1
    expect_window_shows_render
    ;;
escape)
    start_display
    start_window_manager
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
    start_display
    start_window_manager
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
beyond-screen)
    start_display
    start_window_manager
    write_still_scene
    start_orbshade
    # More pixels than the monitor the buffer was sized by.
    xdotool windowsize "$window" 1400 1000
    wait_for_size 1400 1000
    expect_still_running
    expect_window_shows_render
    ;;
animates)
    start_display
    start_window_manager
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade
    sleep 1
    "$probe" grab "$window" first.ppm || fail "cannot read the window back"
    sleep 0.5
    "$probe" grab "$window" second.ppm || fail "cannot read the window back"
    # shellcheck disable=SC2086
    ! "$probe" compare first.ppm second.ppm $text_box >/dev/null || fail "the spheres do not move"
    ;;
close)
    start_display
    start_window_manager
    write_still_scene
    start_orbshade
    sleep 0.5
    "$probe" close "$window"
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "exit status $status after closing: $(cat "$work/stderr")"
    ;;
bad-scene)
    start_display
    start_window_manager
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
