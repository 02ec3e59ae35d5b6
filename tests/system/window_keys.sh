#!/usr/bin/env bash
# The viewer's keys in the window under Xvfb, pressed with xdotool: F12 writes a PNG into the
# directory korva was started from and names it; Space holds the picture and the machine's
# clock; Right runs ahead to the next part; Left starts this part again within a second, in
# the same window at the same place and size; Esc ends with status 0. Then --start-at cage: the first frame shown is the cage's, within seconds of the start.
# What the machine did is read from the times of the frame hashes, against the parts' starts in
# a headless run's timeline.
# Usage: window_keys.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
work=$(mktemp -d)
display=:$((300 + RANDOM % 100))
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
cleanup() {
    [ -n "${show:-}" ] && kill "$show" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
(cd "$data" && printf '2\n' | "$korva" --headless --timeline "$work/parts" >/dev/null 2>&1) ||
    fail "the headless run failed"
# Seconds of a part's start (timeline ticks at 70.0019 Hz).
part_start() { awk -v p="$1" '$1 == p { printf "%.3f", $2 / 70.0019 }' "$work/parts"; }
flame=$(part_start flame)
cage=$(part_start cage)

export DISPLAY=$display SDL_AUDIODRIVER=dummy
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Starts korva in $work with the given options; sets $show and $window.
start_show() {
    (cd "$work" && exec "$korva" --data-dir "$data" "$@" < <(printf '2\n') >/dev/null 2>"$work/log") &
    show=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --name '^KORVA$' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || fail "the window never opened"
}
press() { xdotool key --window "$window" "$1"; }
# Machine seconds of the newest frame shown.
shown_time() { tail -n 1 "$work/hashes" | awk '{ printf "%.3f", $2 / 1e6 }'; }

start_show --frame-hashes "$work/hashes"
sleep 2

press F12
sleep 0.5
grep -q "korva-1.png" "$work/log" || fail "F12 did not name its picture"
[ "$(identify -format '%wx%h' "$work/korva-1.png" 2>/dev/null)" = 320x200 ] ||
    fail "F12 wrote no 320x200 PNG in the starting directory"

press space
sleep 0.3
import -window "$window" "$work/held1.png"
held_at=$(shown_time)
sleep 1.2
import -window "$window" "$work/held2.png"
[ "$(shown_time)" = "$held_at" ] || fail "the machine's clock went on while paused"
[ "$(compare -metric AE "$work/held1.png" "$work/held2.png" null: 2>&1)" = 0 ] ||
    fail "the picture changed while paused"
press space
sleep 0.5
awk -v a="$(shown_time)" -v b="$held_at" 'BEGIN { exit !(a > b + 0.2) }' ||
    fail "the show did not go on after the pause"

before=$(shown_time)
press Right
sleep 1.5
now=$(shown_time)
echo "Right at ${before} s: shown now ${now} s, the flame starts at ${flame} s"
awk -v n="$now" -v f="$flame" 'BEGIN { exit !(n >= f - 1 && n < f + 3) }' ||
    fail "after Right the picture is not the next part's"

sleep 1.5  # past the first 2 seconds of the part: Left starts this one again
lines=$(wc -l <"$work/hashes")
left_at=$(shown_time)
geometry() { xwininfo -id "$window" 2>/dev/null | grep -E 'Absolute|Width|Height'; }
before_left=$(geometry)
press Left
pressed=$(date +%s.%N)
# The first frame after Left whose time lies before the one shown before it, within a second.
again=""
while [ -z "$again" ] && awk -v p="$pressed" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - p < 1) }'; do
    again=$(tail -n +"$lines" "$work/hashes" |
        awk 'NR > 1 && $2 < last { printf "%.3f", $2 / 1e6; exit } { last = $2 }')
    sleep 0.02
done
echo "Left at ${left_at} s: shown again from ${again} s"
[ -n "$again" ] || fail "no picture of the part again within a second of Left"
[ "$(geometry)" = "$before_left" ] || fail "the window moved or changed its size on Left"
awk -v a="$again" -v f="$flame" -v l="$left_at" 'BEGIN { exit !(a >= f - 1 && a < f + 1 && a < l - 1) }' ||
    fail "Left did not go back to the start of the part"

press Escape
wait "$show"
status=$?
show=""
[ $status -eq 0 ] || fail "Esc ended korva with status $status"

rm -f "$work/hashes"
start_show --start-at cage --frame-hashes "$work/hashes"
sleep 2
first=$(head -n 1 "$work/hashes" | awk '{ printf "%.3f", $2 / 1e6 }')
echo "--start-at cage: the first frame shown at ${first} s, the cage starts at ${cage} s"
awk -v f="$first" -v c="$cage" 'BEGIN { exit !(f >= c - 1 && f < c + 1) }' || fail "--start-at cage did not start at the cage"
press Escape
wait "$show"
status=$?
show=""
[ $status -eq 0 ] || fail "Esc ended korva with status $status"
echo "ok"
