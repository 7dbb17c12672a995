# Helpers that the end-to-end test scripts source: a count of checks, and a
# virtual display with a window manager of the test's own.

passes=0
failures=0
background_pids=()

# check NAME COMMAND...: runs the command and counts it as passed or failed.
check() {
    local name=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $name"
        failures=$((failures + 1))
    fi
}

# Prints the count and succeeds when nothing failed.
report() {
    echo "$passes passed, $failures failed"
    [ "$failures" = 0 ]
}

stop_background() {
    for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}

# start_virtual_display WIDTH HEIGHT FOLDER [DEPTH]: an Xvfb of that depth (24
# bits unless given) whose display number the server picks; exports DISPLAY.
# Returns 1 when it does not start.
start_virtual_display() {
    local fifo=$3/displayfd number
    mkfifo "$fifo"
    Xvfb -displayfd 4 -screen 0 "$1x$2x${4:-24}" -nolisten tcp 4>"$fifo" >"$3/xvfb.log" 2>&1 &
    background_pids+=($!)
    read -r -t 10 number <"$fifo" || return 1
    export DISPLAY=:$number
}

# fail MESSAGE: ends the script as failed, naming $case_name where it has one.
fail() {
    echo "FAIL${case_name:+ ($case_name)}: $*"
    exit 1
}

# start_display WIDTH HEIGHT FOLDER [DEPTH]: start_virtual_display, then
# start_window_manager; the script fails when either does not start.
start_display() {
    start_virtual_display "$1" "$2" "$3" "${4:-24}" || fail "Xvfb did not start"
    start_window_manager "$3" || fail "openbox did not start"
}

# start_window_manager FOLDER: openbox, once it has finished starting up (its
# startup command runs then: before that a window can be mapped while openbox
# still sets up, and is never managed). No autostart: no desktop session
# services come up with it.
start_window_manager() {
    rm -f "$1/openbox.ready"
    openbox --sm-disable --startup "touch $1/openbox.ready" >"$1/openbox.log" 2>&1 &
    background_pids+=($!)
    for _ in $(seq 200); do
        [ -e "$1/openbox.ready" ] && return 0
        sleep 0.1
    done
    return 1
}
