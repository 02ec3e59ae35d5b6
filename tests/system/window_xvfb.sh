#!/usr/bin/env bash
# The window shows what the virtual VGA shows: korva runs in its window under Xvfb, a
# screenshot of the window is taken some seconds into the show, scaled to 320 x 200 and compared
# with the headless frames of the same moment (give or take the start-up's jitter). The best
# match must be close, and the screenshot must not be a blank screen. Without a sound device
# korva says so in one line, with no library chatter.
# Usage: window_xvfb.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
source "$(dirname "$0")/xvfb_kit.sh"
cd "$data" || exit 1

printf '2\n' | "$korva" --headless --power-off-after 14 --frames "$work/frames" \
    --frame-hashes "$work/hashes" >/dev/null 2>&1 || { echo "headless run failed"; exit 1; }

start_xvfb

DISPLAY=$display SDL_AUDIODRIVER=dummy "$korva" < <(printf '2\n') >/dev/null 2>"$work/log" &
show=$!
wait_for_window
opened=$(date +%s.%N)
sleep 6
shot=$(date +%s.%N)
DISPLAY=$display import -window "$window" "$work/shot.png" || { echo "no screenshot"; exit 1; }
kill -INT "$show"
wait "$show"
status=$?
show=""
[ $status -eq 130 ] || { echo "korva ended with status $status on Ctrl+C"; cat "$work/log"; exit 1; }

convert "$work/shot.png" -filter box -resize '320x200!' "$work/small.png"
spread=$(convert "$work/small.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || { echo "the window shows a blank screen"; exit 1; }

# The window's clock starts with the show's loading in real time, which may lag behind the
# virtual clock's by some seconds on a loaded machine: search from 8 s before the moment to
# 1.5 s after it.
expected=$(awk -v a="$opened" -v b="$shot" 'BEGIN { printf "%d", (b - a) * 70.086 }')
best=999 best_frame=-1
try_frame() {
    local frame error
    frame=$(printf '%s/frames/%06d.png' "$work" "$1")
    [ -f "$frame" ] || return 0
    error=$(compare -metric RMSE "$work/small.png" "$frame" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    if awk -v e="$error" -v b="$best" 'BEGIN { exit !(e < b) }'; then best=$error best_frame=$1; fi
}
for ((i = expected - 560; i <= expected + 105; i += 1)); do try_frame $i; done
echo "screenshot at frame ~$expected, best match frame $best_frame with RMSE $best"
awk -v b="$best" 'BEGIN { exit !(b < 0.06) }' || { echo "the window does not show the VGA's picture"; exit 1; }

# A sound library that cannot find a device: its own diagnostics stay off the terminal, and
# korva's one line says what is missing.
printf '2\n' | DISPLAY=$display SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/dev/null "$korva" \
    --power-off-after 1 >/dev/null 2>"$work/quiet" || { echo "the silent run failed"; exit 1; }
[ "$(wc -l < "$work/quiet")" -eq 1 ] && grep -q "^korva: no sound device" "$work/quiet" \
    || { echo "without a sound device stderr holds:"; cat "$work/quiet"; exit 1; }
