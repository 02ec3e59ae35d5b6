#!/usr/bin/env bash
# The console in the window, started as a desktop launcher starts it (standard input /dev/null,
# no terminal): the window opens on the DOS screen with the banner and the menu, the answer is
# typed into the window with xdotool and echoed there, and Enter starts the show. Each
# screenshot, scaled to 720 x 400, must match the headless frames of the same screen. After
# the program (here at once, with too little memory) the final screen stays 5 seconds, or
# until a key of the PC (the host keys, Space among them, never reach it).
# Usage: window_typing.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
source "$(dirname "$0")/xvfb_kit.sh"
cd "$data" || exit 1

# Keys at 1.0 s ('2') and 1.15 s (Enter): frames 0-69 show the menu, 72-80 the echoed answer.
"$korva" --headless --type '2\n' --power-off-after 2 --frames "$work/frames" >/dev/null 2>&1 ||
    { echo "headless run failed"; exit 1; }

start_xvfb

# Starts korva with the given options as a launcher would; sets $show and $window.
launch() {
    DISPLAY=$display SDL_AUDIODRIVER=dummy setsid "$korva" "$@" </dev/null >/dev/null 2>"$work/log" &
    show=$!
    wait_for_window
}

# Waits for korva to end within SECONDS; its status in $status.
ends_within() {
    for _ in $(seq $(($1 * 10))); do kill -0 "$show" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$show" 2>/dev/null && { echo "korva still runs after $1 s"; exit 1; }
    wait "$show"
    status=$?
    show=""
}

launch
size=$(DISPLAY=$display xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { print w "x" $2 }')
[ "$size" = 640x480 ] || { echo "window of $size on a 1280x1024 desktop, not 640x480"; exit 1; }

# The best RMSE of a screenshot against headless frames FIRST..LAST, in $best.
best_of() {
    local shot=$1 first=$2 last=$3 i frame error
    best=999
    for ((i = first; i <= last; i++)); do
        frame=$(printf '%s/frames/%06d.png' "$work" "$i")
        error=$(compare -metric RMSE "$work/$shot-small.png" "$frame" null: 2>&1 |
            sed 's/.*(\(.*\))/\1/')
        if awk -v e="$error" -v b="$best" 'BEGIN { exit !(e < b) }'; then best=$error; fi
    done
}
match() {
    local shot=$1 first=$2 last=$3
    DISPLAY=$display import -window "$window" "$work/$shot.png" || { echo "no screenshot"; exit 1; }
    convert "$work/$shot.png" -filter box -resize '720x400!' "$work/$shot-small.png"
    best_of "$shot" "$first" "$last"
    echo "$shot: best RMSE $best against frames $first-$last"
    awk -v b="$best" 'BEGIN { exit !(b < 0.05) }' || { echo "the window does not show it"; exit 1; }
}

sleep 2
kill -0 "$show" 2>/dev/null || { echo "korva ended at the prompt"; cat "$work/log"; exit 1; }
match menu 0 69
DISPLAY=$display xdotool windowfocus --sync "$window" key 2
sleep 0.5
match answer 72 80
answer=$best
best_of answer 0 69  # the echoed 2 is what tells the two screens apart
awk -v a="$answer" -v m="$best" 'BEGIN { exit !(a < m) }' ||
    { echo "the answer was not echoed (menu RMSE $best, answer $answer)"; exit 1; }
DISPLAY=$display xdotool key --window "$window" Return
sleep 3
kill -0 "$show" 2>/dev/null || { echo "korva ended instead of playing"; cat "$work/log"; exit 1; }
kill -INT "$show"
wait "$show"
status=$?
show=""
[ $status -eq 130 ] || { echo "korva ended with status $status on Ctrl+C"; cat "$work/log"; exit 1; }

launch --free-memory 439999
sleep 3
kill -0 "$show" 2>/dev/null || { echo "the final screen was not held"; exit 1; }
DISPLAY=$display xdotool windowfocus --sync "$window" key Return  # a key of the PC
ends_within 1
[ $status -eq 0 ] || { echo "status $status after the memory message"; exit 1; }
start=$(date +%s.%N)
launch --free-memory 439999
ends_within 10
held=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "final screen held $held s"
awk -v h="$held" 'BEGIN { exit !(h >= 5) }' || { echo "the final screen stayed only $held s"; exit 1; }
