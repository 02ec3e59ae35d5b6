#!/usr/bin/env bash
# The window mode with its interrupt and audio threads under ThreadSanitizer for 30 seconds,
# on SDL's dummy video and audio drivers, then Ctrl+C: no race may be reported, and the
# program must end cleanly through its exit path (status 130).
# Usage: tsan_window.sh TSAN_KORVA DATA_DIR [SECONDS]
set -u
korva=$1 data=$2 seconds=${3:-30}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$data" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS="halt_on_error=1 exitcode=66"
printf '2\n' | timeout --preserve-status -s INT -k 20 "$seconds" "$korva" >/dev/null 2>"$log"
status=$?
if grep -q ThreadSanitizer "$log" || [ $status -ne 130 ]; then
    echo "window mode under ThreadSanitizer: status $status"; cat "$log"; exit 1
fi
echo "window mode ran ${seconds}s under ThreadSanitizer: no report, status 130"
