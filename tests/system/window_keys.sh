#!/usr/bin/env bash
# The viewer's keys in the window under Xvfb, pressed with xdotool. With the answer piped in:
# F12 writes the monitor's picture into the directory korva was started from and names it
# (720 x 400 on the text screen, 320 x 200 in the show); Space holds the picture and the
# machine's clock; Right runs ahead to the next part; Left starts this part again within a
# second, in the same window at the same place and size; Esc ends with status 0. --start-at
# cage: the first frame shown is the cage's. Started as a launcher starts it (no input) with
# --start-at cage: the question is shown and waits, M and F1 never reach the PC, the answer
# typed in the window goes on to the cage, and Left there replays the typed keys, so that the
# run started again comes back to the cage.
# What the machine did is read from the times of the frame hashes (seconds since power-on),
# against the parts' first frames in headless runs started at them.
# Usage: window_keys.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
source "$(dirname "$0")/xvfb_kit.sh"
show_signal=TERM
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
# Seconds since power-on of a part's first frame, and the whole run's hashes.
part_start() {
    (cd "$data" && printf '2\n' | "$korva" --headless --start-at "$1" --frame-hashes "$work/$1" \
        >/dev/null 2>&1) || fail "the headless run from $1 failed"
    head -n 1 "$work/$1" | awk '{ printf "%.3f", $2 / 1e6 }'
}
flame=$(part_start flame)
cage=$(part_start cage)
(cd "$data" && printf '2\n' | "$korva" --headless --frame-hashes "$work/whole" >/dev/null 2>&1) ||
    fail "the headless run failed"

start_xvfb
export DISPLAY=$display SDL_AUDIODRIVER=dummy

# Starts korva in $work with INPUT as standard input and the given options; sets $show and
# $window.
start_show() {
    local input=$1
    shift
    (cd "$work" && exec "$korva" --data-dir "$data" "$@" <"$input" >/dev/null 2>"$work/log") &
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
ends_with_esc() {
    press Escape
    wait "$show"
    local status=$?
    show=""
    [ $status -eq 0 ] || fail "Esc ended korva with status $status"
}
geometry() { xwininfo -id "$window" 2>/dev/null | grep -E 'Absolute|Width|Height'; }
# Left: the time of the first frame after it that lies before the one shown before it, within
# a second, in $again; the window must stay where it was.
left_again() {
    local lines pressed before
    lines=$(wc -l <"$work/hashes")
    before=$(geometry)
    press Left
    pressed=$(date +%s.%N)
    again=""
    while [ -z "$again" ] && awk -v p="$pressed" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - p < 1) }'; do
        again=$(tail -n +"$lines" "$work/hashes" |
            awk 'NR > 1 && $2 < last { printf "%.3f", $2 / 1e6; exit } { last = $2 }')
        sleep 0.02
    done
    [ -n "$again" ] || fail "no picture of the part again within a second of Left"
    [ "$(geometry)" = "$before" ] || fail "the window moved or changed its size on Left"
}
printf '2\n' >"$work/answer"

start_show "$work/answer" --frame-hashes "$work/hashes"
sleep 0.5
press F12
sleep 2.5
press F12
sleep 0.5
grep -q "korva-2.png" "$work/log" || fail "F12 did not name its pictures"
[ "$(identify -format '%wx%h' "$work/korva-1.png" 2>/dev/null)" = 720x400 ] ||
    fail "F12 on the text screen wrote no 720x400 PNG in the starting directory"
[ "$(identify -format '%wx%h' "$work/korva-2.png" 2>/dev/null)" = 320x200 ] ||
    fail "F12 in the show wrote no 320x200 PNG in the starting directory"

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
awk -v n="$now" -v f="$flame" 'BEGIN { exit !(n >= f && n < f + 2) }' ||
    fail "after Right the picture is not the next part's"

sleep 1.5  # past the first 2 seconds of the part: Left starts this one again
left_at=$(shown_time)
left_again
echo "Left at ${left_at} s: shown again from ${again} s"
awk -v a="$again" -v f="$flame" 'BEGIN { exit !(a >= f - 0.1 && a < f + 0.5) }' ||
    fail "Left did not go back to the start of the part"
sleep 1
ends_with_esc
# For the report: how many of the pictures the window showed the whole headless run shows too,
# in the first run and in the one Left started (in real time a picture may fall on another
# retrace than headless, so pictures are matched, not frame numbers).
awk 'BEGIN { restarted = 0 } FNR == NR { whole[$3] = 1; next }
     FNR > 1 && $1 < last { restarted = 1 } { last = $1 }
     $1 >= '"${flame%.*}"' * 70 { n[restarted]++; same[restarted] += ($3 in whole) }
     END { printf "flame pictures the whole run shows too: first run %d of %d, after Left %d of %d\n",
           same[0], n[0], same[1], n[1] }' "$work/whole" "$work/hashes"

rm -f "$work/hashes"
start_show "$work/answer" --start-at cage --frame-hashes "$work/hashes"
sleep 2
first=$(head -n 1 "$work/hashes" | awk '{ printf "%.3f", $2 / 1e6 }')
echo "--start-at cage: the first frame shown at ${first} s, the cage starts at ${cage} s"
awk -v f="$first" -v c="$cage" 'BEGIN { exit !(f >= c - 0.1 && f < c + 0.5) }' ||
    fail "--start-at cage did not start at the cage"
ends_with_esc

rm -f "$work/hashes"
start_show /dev/null --start-at cage --frame-hashes "$work/hashes"
sleep 1.5
[ -s "$work/hashes" ] && fail "--start-at without an answer went on past the question"
import -window "$window" "$work/question.png"
spread=$(convert "$work/question.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the question is not on the screen"
for key in m F1 F1 m 2 Return; do
    press "$key"
    sleep 0.2
done
for _ in $(seq 30); do [ -s "$work/hashes" ] && break; sleep 0.1; done
[ -s "$work/hashes" ] || fail "the typed answer did not go on to the cage (M or F1 reached the PC?)"
typed_first=$(head -n 1 "$work/hashes" | awk '{ printf "%.3f", $2 / 1e6 }')
sleep 2.5
left_at=$(shown_time)
left_again
echo "typed in the window: the cage from ${typed_first} s; Left at ${left_at} s: again from ${again} s"
awk -v a="$again" -v f="$typed_first" 'BEGIN { exit !(a >= f - 0.1 && a < f + 0.5) }' ||
    fail "Left did not come back to the cage with the keys typed in the window"
ends_with_esc
echo "ok"
