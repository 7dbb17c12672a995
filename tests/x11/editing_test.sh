#!/usr/bin/env bash
# End-to-end tests of the window as an editing loop on X11: the command line,
# reload on save (also in a folder deleted and made again, and a FIFO and a file
# of seconds' reading among the saves), the keys that pause, restart, save a
# frame (also with no one reading standard output), pan and quit. Each case
# starts its own Xvfb and openbox, in a folder of its own.
# Usage: editing_test.sh CASE ORBSHADE ORBSHADE_RENDER WINDOW_PROBE PNG_TO_PPM SCENES_DIR
set -u
case_name=$1
orbshade=$2
render=$3
probe=$4
png_to_ppm=$5
scenes=$6

screen_width=800
screen_height=600
# The server's font is 6 x 13: the frame time alone, and with a line below it.
one_line="80 13"
two_lines="120 26"

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../test_helpers.sh
. "$here/../test_helpers.sh"
work=$(mktemp -d)
trap 'stop_background; rm -rf "$work"' EXIT
cd "$work" || exit 1

# start_orbshade TITLE ARGUMENTS...: the window, once it is shown.
start_orbshade() {
    local title=$1
    shift
    timeout 120 "$orbshade" "$@" >"$work/stdout" 2>"$work/stderr" &
    orbshade_pid=$!
    background_pids+=($orbshade_pid)
    window=$("$probe" find "$title" 10000) || fail "no window named $title: $(cat "$work/stderr")"
    for _ in $(seq 300); do
        [ "$(info_field mapped)" = 1 ] && { sleep 0.5; return; }
        sleep 0.1
    done
    fail "the window was never shown: $("$probe" info "$window")"
}

info_field() { "$probe" info "$window" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

# Keys go to the window. A key that closes it leaves xdotool no window for the
# release, and the key held down in the server: it is released by hand.
press() {
    xdotool key --window "$window" "$@" 2>/dev/null
    xdotool keyup "$@" 2>/dev/null
}

grab() {
    for _ in $(seq 20); do
        "$probe" grab "$window" "$1" && return
        sleep 0.25
    done
    fail "cannot read the window back"
}

# A shot of the screen as PNG into $ORBSHADE_SHOTS, when that names a folder:
# to look at each state by eye.
shoot() {
    [ -n "${ORBSHADE_SHOTS:-}" ] && "$probe" grab root "$ORBSHADE_SHOTS/$case_name-$1.png"
    return 0
}

# expect_shows REFERENCE BOXW BOXH [TRIES]: the window shows the reference
# (binary PPM, at least the window's size) outside the top-left text box,
# within TRIES tenths of a second (default 50).
expect_shows() {
    for _ in $(seq "${4:-50}"); do
        grab shot.ppm
        "$probe" compare shot.ppm "$1" "$2" "$3" >compare.log && return
        sleep 0.1
    done
    cp shot.ppm "${TMPDIR:-/tmp}/orbshade_editing_${case_name}_window.ppm"
    fail "the window does not show $1: $(cat compare.log)"
}

# expect_second_line REFERENCE WHAT: a grab that differs from REFERENCE outside
# the frame time's box, first on the second text line (a line of the overlay
# below the frame time); retried while a slow machine has not painted it whole.
expect_second_line() {
    for _ in $(seq 50); do
        grab line.ppm
        if ! "$probe" compare line.ppm "$1" $one_line >compare.log &&
            grep -q 'first difference at pixel ([0-9]*, 1[3-9])\|first difference at pixel ([0-9]*, 2[0-5])' \
                compare.log; then
            return
        fi
        sleep 0.1
    done
    fail "$2 not on the second line: $(cat compare.log)"
}

# render_scene OUT [ORBSHADE-RENDER OPTIONS...]: scene.txt at the window's size.
render_scene() {
    local out=$1
    shift
    "$render" --scene scene.txt --size "$(info_field width)x$(info_field height)" "$@" \
        -o "$out" >/dev/null || fail "orbshade-render failed"
}

# Two grabs a second apart that agree outside the top-left box (the frame
# time): within TRIES tries (default 10). A frame under way when the motion
# stopped may still come.
expect_still_frames() {
    for _ in $(seq "${3:-10}"); do
        grab still1.ppm
        sleep 1
        grab still2.ppm
        "$probe" compare still1.ppm still2.ppm "$1" "$2" >compare.log && return
    done
    fail "the frames do not stay the same: $(cat compare.log)"
}

# The window shows something other than the reference outside the box, within
# ten seconds.
expect_moves_from() {  # REFERENCE BOXW BOXH
    for _ in $(seq 40); do
        sleep 0.25
        grab moved.ppm
        "$probe" compare moved.ppm "$1" "$2" "$3" >/dev/null || return
    done
    fail "the spheres do not move"
}

# frame_a_second_after_r [ROWS]: the spheres start again at R; which of the
# motion's frames (frame001..100.ppm) the window shows a second later, in
# shot.ppm, its top ROWS rows (the overlay's lines, 26 unless told) left out; 0
# for none.
frame_a_second_after_r() {
    press r
    sleep 1
    grab shot.ppm
    for n in $(seq 100); do
        "$probe" compare shot.ppm "$(printf 'frame%03d.ppm' "$n")" 640 "${1:-26}" smoothed >/dev/null &&
            { echo "$n"; return; }
    done
    echo 0
}

# wait_for_stderr PATTERN [TENTHS]: until the program's standard error holds a
# line matching PATTERN (grep), for at most TENTHS tenths of a second (50).
wait_for_stderr() {
    for _ in $(seq "${2:-50}"); do
        grep -q "$1" "$work/stderr" && return
        sleep 0.1
    done
}

expect_still_running() {
    kill -0 "$orbshade_pid" 2>/dev/null || fail "orbshade ended: $(cat "$work/stderr")"
}

still_scene() { cp "$here/../still_scene.txt" "${1:-scene.txt}"; }

# expect_quits_within MS: Q ends the program, with status 0, within MS
# milliseconds of the key.
expect_quits_within() {
    local start elapsed status
    start=$(date +%s%N)
    press q
    for _ in $(seq 1000); do kill -0 "$orbshade_pid" 2>/dev/null || break; sleep 0.01; done
    elapsed=$((($(date +%s%N) - start) / 1000000))
    kill -0 "$orbshade_pid" 2>/dev/null && fail "still running $elapsed ms after Q"
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "exit status $status after Q: $(cat "$work/stderr")"
    [ "$elapsed" -le "$1" ] || fail "Q took $elapsed ms to end the program, more than $1"
}

case $case_name in
arguments)
    start_display $screen_width $screen_height "$work"
    for option in --help --version; do
        timeout 20 "$orbshade" $option >out 2>err
        status=$?
        [ "$status" = 0 ] || fail "exit status $status for $option"
        [ -s out ] && [ ! -s err ] || fail "$option printed: $(cat out err)"
    done
    grep -qx 'orbshade [0-9.]*' out || fail "--version printed $(cat out)"
    ! "$probe" find Orbshade 500 >/dev/null || fail "a window appeared for --help or --version"
    timeout 20 "$orbshade" --wacht >out 2>err
    [ $? = 2 ] && grep -q '^usage: orbshade \[--watch\] \[--paused\] \[SCENE\]' err || fail "a bad option: $(cat err)"
    # A folder stands for its scene.txt; the window opens at the image size.
    mkdir still
    still_scene still/scene.txt
    start_orbshade "Orbshade - still/scene.txt" still
    xprop -id "$window" _NET_WM_NAME | grep -q '= "Orbshade - still/scene.txt"$' ||
        fail "_NET_WM_NAME: $(xprop -id "$window" _NET_WM_NAME)"
    [ "$(info_field width)x$(info_field height)" = 320x240 ] ||
        fail "not at the scene's image size: $("$probe" info "$window")"
    cp still/scene.txt scene.txt
    render_scene render.ppm
    expect_shows render.ppm $one_line
    shoot titled
    press q
    wait "$orbshade_pid"
    # An image larger than the screen: the window is limited to the screen.
    sed 's/Image.Width = 320/Image.Width = 3000/' still/scene.txt >wide.txt
    start_orbshade "Orbshade - wide.txt" wide.txt
    # (the window manager may take a border's width off that)
    width=$(info_field width)
    [ "$width" -le $screen_width ] && [ "$width" -ge $((screen_width - 20)) ] &&
        [ "$(info_field height)" = 240 ] || fail "not limited to the screen: $("$probe" info "$window")"
    shoot wide
    ;;
failed-start)
    start_display $screen_width $screen_height "$work"
    mkdir empty
    timeout 20 "$orbshade" empty >out 2>err
    status=$?
    [ "$status" = 1 ] || fail "exit status $status without a scene"
    printf 'Mal formed Scene file : No Scene section.\nFailure when reading the Scene file' |
        cmp -s - out || fail "standard output: $(cat out)"
    printf 'Orbshade: cannot open empty/scene.txt: No such file or directory (in %s/empty)\n' \
        "$work" | cmp -s - err || fail "standard error: $(cat err)"
    printf 'Scene { Version.Major = 1; Version.Minor = 1;\n  NumberOfSpheres = 1; }\n' >scene.txt
    timeout 20 "$orbshade" >out 2>err
    status=$?
    [ "$status" = 1 ] || fail "exit status $status for a bad scene"
    printf 'Mal formed Scene file : Missing Sphere section.\nFailure when reading the Scene file' |
        cmp -s - out || fail "standard output: $(cat out)"
    [ "$(wc -l <err)" = 1 ] && grep -q '^scene.txt:2: error: ' err || fail "standard error: $(cat err)"
    ! "$probe" find Orbshade 500 >/dev/null || fail "a window appeared"
    ;;
reload)
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    render_scene first.ppm
    expect_shows first.ppm $one_line
    shoot loaded
    # A good edit, written in place.
    sed 's/Diffuse = 0.9, 0.15, 0.1/Diffuse = 0.1, 0.3, 0.95/' "$here/../still_scene.txt" >edit.txt
    cat edit.txt >scene.txt
    render_scene second.ppm
    expect_shows second.ppm $one_line
    shoot edited
    # A broken edit: the last frame stays, the error is drawn over it and goes
    # to standard error.
    sed 's/NumberOfSpheres = 2/NumberOfSpheres = 3/' edit.txt >scene.txt
    wait_for_stderr ': error: '
    line='scene.txt:3: error: Sphere2 is missing: NumberOfSpheres = 3 asks for Sphere0 to Sphere2'
    printf '%s\n' "$line" | cmp -s - "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
    expect_shows second.ppm 320 26
    # Below the frame time, the second line holds the error.
    expect_second_line second.ppm "the error"
    shoot error
    # Fixed again, saved through a temporary file and a rename.
    cp "$here/../still_scene.txt" .scene.txt.swp
    mv .scene.txt.swp scene.txt
    expect_shows first.ppm $one_line
    shoot fixed
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "more on standard error: $(cat "$work/stderr")"
    # F5 loads it again whenever asked; a file left alone stays as it is.
    press F5
    sleep 0.5
    expect_shows first.ppm $one_line 1
    expect_still_running
    ;;
reload-recreated)
    # The scene's folder deleted: the last frame stays, with a line below the
    # frame time that says the window is not watching the folder, also on
    # standard error. A folder of that name made again is loaded, and so is the
    # next save in it.
    start_display $screen_width $screen_height "$work"
    mkdir scenes
    still_scene scenes/scene.txt
    start_orbshade "Orbshade - scenes/scene.txt" --watch scenes
    still_scene
    render_scene first.ppm
    expect_shows first.ppm $one_line
    rm -rf scenes
    expect_second_line first.ppm "the watch that is down"
    line="Orbshade: not watching $(pwd -P)/scenes: No such file or directory; retrying"
    printf '%s\n' "$line" | cmp -s - "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
    expect_shows first.ppm 320 26
    shoot down
    mkdir scenes.new
    sed 's/Diffuse = 0.9, 0.15, 0.1/Diffuse = 0.1, 0.3, 0.95/' "$here/../still_scene.txt" \
        >scenes.new/scene.txt
    mv scenes.new scenes
    cp scenes/scene.txt scene.txt
    render_scene second.ppm
    expect_shows second.ppm $one_line
    shoot back
    still_scene edit.txt
    cat edit.txt >scenes/scene.txt
    expect_shows first.ppm $one_line
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "more on standard error: $(cat "$work/stderr")"
    ;;
huge-error-line)
    # A value of 10 MB in a saved scene: the error line that quotes it is drawn
    # from its start and cut to the window's width, and the window goes on at
    # its rate. (With the whole line sent on each paint it showed a frame a
    # second.)
    start_display $screen_width $screen_height "$work"
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    render_scene "frame%03d.ppm" --frames 100
    before=$(frame_a_second_after_r)
    {
        printf 'Scene { Version.Major = 1; Version.Minor = '
        head -c 10000000 /dev/zero | tr '\0' 1
        printf ' }\n'
    } >huge.txt
    mv huge.txt scene.txt
    wait_for_stderr '^scene.txt:1: error: ' 100
    grep -q '^scene.txt:1: error: ' "$work/stderr" || fail "no error: $(head -c 300 "$work/stderr")"
    sleep 0.5
    # Three lines now while the motion's note lasts: the time, the note, the
    # error.
    after=$(frame_a_second_after_r 39)
    [ "$before" -gt 0 ] && [ $((2 * after)) -ge "$before" ] ||
        fail "a second after R the window shows frame $after of the motion, and without the error $before (0: none)"
    # The second line starts with the file's name, "sc", not with wrapped-round
    # pieces of the value.
    "$probe" crop shot.ppm 0 13 6 13 first.ppm && "$probe" crop shot.ppm 6 13 6 13 second.ppm ||
        fail "crop"
    ! cmp -s first.ppm second.ppm || fail "the error line does not start with the file's name"
    shoot huge-error-line
    expect_still_running
    ;;
warnings)
    # A scene given that loads with a warning: "1 warning" and the warning
    # below the frame time, and on standard error; a save without it takes
    # them away.
    start_display $screen_width $screen_height "$work"
    sed 's/Reflection = 0.1;/Reflecton = 0.1;/' "$here/../still_scene.txt" >scene.txt
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    line="scene.txt:4: warning: unknown key Reflecton in Material0 is ignored: did you mean Reflection?"
    printf '%s\n' "$line" | cmp -s - "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
    render_scene typo.ppm
    expect_shows typo.ppm 320 39
    expect_second_line typo.ppm "the count of warnings"
    shoot warnings
    still_scene
    render_scene first.ppm
    expect_shows first.ppm $one_line
    ;;
broken-start)
    # Watched, a scene that is not there yet opens a black window of 640 x 480
    # with the error below the frame time's place; the first good save loads,
    # and the window takes the scene's size.
    start_display $screen_width $screen_height "$work"
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    [ "$(info_field width)x$(info_field height)" = 640x480 ] ||
        fail "not at 640 x 480: $("$probe" info "$window")"
    printf 'Mal formed Scene file : No Scene section.\n' | cmp -s - "$work/stdout" ||
        fail "standard output: $(cat "$work/stdout")"
    line="Orbshade: cannot open scene.txt: No such file or directory (in $(pwd -P))"
    printf '%s\n' "$line" | cmp -s - "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
    printf 'Scene { Version.Major = 1; Version.Minor = 1; }\n' >empty.txt
    "$render" --scene empty.txt --size 640x480 -o black.ppm >/dev/null || fail "orbshade-render failed"
    expect_shows black.ppm 640 26
    expect_second_line black.ppm "the error"
    shoot black
    still_scene
    for _ in $(seq 50); do
        [ "$(info_field width)x$(info_field height)" = 320x240 ] && break
        sleep 0.1
    done
    [ "$(info_field width)x$(info_field height)" = 320x240 ] ||
        fail "not at the scene's size once loaded: $("$probe" info "$window")"
    render_scene first.ppm
    expect_shows first.ppm $one_line
    shoot loaded
    ;;
overlay-steady)
    # Frames of moving spheres under an error line: a grab of the screen between
    # a frame and its text would show the frame without them (it did, about one
    # grab in 400). Each of these grabs must hold the white of both text lines.
    start_display $screen_width $screen_height "$work"
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    echo 'Scene {' >scene.txt
    wait_for_stderr ': error: '
    grep -q '^scene.txt:1: error: ' "$work/stderr" || fail "no error: $(cat "$work/stderr")"
    sleep 0.5
    shoot error-line
    gaps=$("$probe" text-gaps "$window" 1500 0 0 30 13) || fail "cannot read the window back"
    [ "$gaps" = 0 ] || fail "$gaps of 1500 grabs show no frame time"
    # The lines below: the note on the motion for its first seconds, then the
    # error.
    gaps=$("$probe" text-gaps "$window" 1500 0 13 200 26) || fail "cannot read the window back"
    [ "$gaps" = 0 ] || fail "$gaps of 1500 grabs show no line below the frame time"
    expect_still_running
    ;;
pause)
    start_display $screen_width $screen_height "$work"
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade Orbshade
    press space
    expect_still_frames $two_lines
    shoot paused
    press space
    expect_moves_from still2.ppm $two_lines
    ;;
restart)
    # Paused after a second of motion, R puts the spheres back: the window
    # shows the first frame, with "paused" below the frame time.
    start_display $screen_width $screen_height "$work"
    cp "$scenes/default/scene.txt" scene.txt
    start_orbshade Orbshade
    sleep 1
    press space r
    render_scene start.ppm
    expect_shows start.ppm $two_lines
    expect_second_line start.ppm '"paused"'
    shoot restarted
    # Resumed, they move on from there.
    press space
    expect_moves_from start.ppm $two_lines
    ;;
snapshot)
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade Orbshade
    press s
    for _ in $(seq 50); do [ -e orbshade-0001.png ] && break; sleep 0.1; done
    [ -e orbshade-0001.png ] || fail "no orbshade-0001.png: $(cat "$work/stderr")"
    grab window.ppm
    "$png_to_ppm" orbshade-0001.png snapshot.ppm || fail "orbshade-0001.png does not decode"
    # The file holds the window's pixels (the overlay aside), which are the render's.
    "$probe" compare window.ppm snapshot.ppm 160 26 >compare.log || fail "$(cat compare.log)"
    render_scene render.ppm
    cmp -s snapshot.ppm render.ppm || fail "the snapshot is not the rendered frame"
    grep -qx 'saved orbshade-0001.png' "$work/stdout" || fail "stdout: $(cat "$work/stdout")"
    shoot saved
    # The next one takes the next free number; nothing temporary is left.
    : >orbshade-0002.png
    press s
    for _ in $(seq 50); do [ -e orbshade-0003.png ] && break; sleep 0.1; done
    cmp -s orbshade-0001.png orbshade-0003.png || fail "no orbshade-0003.png like the first"
    [ ! -s orbshade-0002.png ] || fail "orbshade-0002.png was overwritten"
    [ "$(ls -A | grep -c -v -x -E 'orbshade-000[123].png|[a-z]*.ppm|compare.log|scene.txt|stdout|stderr|xvfb.log|openbox.log|openbox.ready|displayfd')" = 0 ] ||
        fail "left behind: $(ls -A)"
    ;;
closed-output)
    # Standard output a pipe that no one reads any more (`orbshade | head -n 1`
    # once head has ended): S saves all the same, the lines are lost and the
    # window goes on until Q.
    start_display $screen_width $screen_height "$work"
    still_scene
    { timeout 120 "$orbshade" 2>"$work/stderr"; echo $? >"$work/status"; } | true &
    background_pids+=($!)
    window=$("$probe" find Orbshade 10000) || fail "no window named Orbshade: $(cat "$work/stderr")"
    for _ in $(seq 300); do
        [ "$(info_field mapped)" = 1 ] && break
        sleep 0.1
    done
    render_scene first.ppm
    expect_shows first.ppm $one_line  # a frame to save
    for number in 1 2; do
        press s
        for _ in $(seq 50); do [ -e orbshade-000$number.png ] && break; sleep 0.1; done
        [ -e orbshade-000$number.png ] ||
            fail "no orbshade-000$number.png (exit status $(cat "$work/status" 2>/dev/null)): $(cat "$work/stderr")"
    done
    press q
    for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
    [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status"): $(cat "$work/stderr")"
    ;;
pan)
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade Orbshade
    width=$(info_field width)
    height=$(info_field height)
    press Right Right shift+Down
    "$render" --scene scene.txt --size "$((width + 32))x$((height + 128))" -o large.ppm >/dev/null
    "$probe" crop large.ppm 32 128 "$width" "$height" region.ppm || fail "crop"
    expect_shows region.ppm $two_lines
    shoot panned
    press Home
    render_scene render.ppm
    expect_shows render.ppm $one_line
    shoot home
    ;;
fifo)
    # A FIFO renamed over the scene is refused as what it is, without a read
    # that would wait for a writer: the frame stays, the cause is drawn over
    # it, and Q still ends the program at once.
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    render_scene first.ppm
    expect_shows first.ppm $one_line
    mkfifo scene.fifo
    mv scene.fifo scene.txt
    wait_for_stderr 'not a regular file' 100
    printf 'Orbshade: scene.txt is not a regular file (in %s)\n' "$work" |
        cmp -s - "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
    expect_shows first.ppm 320 26
    expect_second_line first.ppm "the cause"
    shoot fifo
    expect_quits_within 1000
    ;;
long-load)
    # A save of the largest scene file, seconds of reading: it loads beside
    # the frames, and Q during the load ends the program at once.
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade "Orbshade - scene.txt" --watch scene.txt
    render_scene first.ppm
    expect_shows first.ppm $one_line
    # The scene, then a comment to the end of a sparse file of 1 GiB: its NUL
    # bytes take no disk.
    { cat "$here/../still_scene.txt"; printf '//'; } >large.tmp
    truncate -s 1073741824 large.tmp
    mv large.tmp scene.txt
    sleep 0.5  # the save has ended, and its load is well under way
    expect_still_running
    expect_quits_within 300
    [ ! -s "$work/stderr" ] || fail "standard error: $(cat "$work/stderr")"
    ;;
quit)
    start_display $screen_width $screen_height "$work"
    still_scene
    start_orbshade Orbshade
    press q
    for _ in $(seq 100); do kill -0 "$orbshade_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$orbshade_pid"
    status=$?
    [ "$status" = 0 ] || fail "exit status $status after Q: $(cat "$work/stderr")"
    ! "$probe" find Orbshade 300 >/dev/null || fail "the window is still there"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
