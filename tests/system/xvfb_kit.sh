# Sourced by the window tests: a scratch directory $work, removed at exit, and an X server of
# their own. start_xvfb starts Xvfb on a display number that Xvfb picks itself, so that tests
# running side by side never meet on one display, and sets $display. At exit the korva process
# $show (sent $show_signal, INT unless the test sets another), every pid in $servers and the X
# server are stopped.
work=$(mktemp -d)
servers=()
cleanup() {
    [ -n "${show:-}" ] && kill -"${show_signal:-INT}" "$show" 2>/dev/null
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    display=:$(head -n 1 "$work/display")
    for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "FAIL: Xvfb did not start"
    exit 1
}
# Waits up to 10 s for korva's window on $display and sets $window; without one, says so with
# korva's $work/log and ends the test.
wait_for_window() {
    window=""
    for _ in $(seq 200); do
        window=$(DISPLAY=$display xwininfo -name KORVA 2>/dev/null | awk '/Window id:/ { print $4 }')
        [ -n "$window" ] && return 0
        sleep 0.05
    done
    echo "the window never opened"
    cat "$work/log"
    exit 1
}
