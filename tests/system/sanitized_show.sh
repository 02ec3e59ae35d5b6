#!/usr/bin/env bash
# The whole show headless under AddressSanitizer and UndefinedBehaviorSanitizer: it must end
# with status 0, print no sanitizer report, and show the same frames and play the same sound as
# the optimised build. ./test builds the sanitized one with the plain twins of the fast kernels,
# so this also holds every plain twin to its kernel over the whole show.
# Usage: sanitized_show.sh SANITIZED_KORVA KORVA DATA_DIR
set -u
sanitized=$1 optimised=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data" || exit 1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
printf '2\n' | "$sanitized" --headless --frame-hashes "$work/sanitized" --wav "$work/sanitized.wav" \
    >/dev/null 2>"$work/log"
status=$?
if [ $status -ne 0 ] || grep -qE 'Sanitizer|runtime error' "$work/log"; then
    echo "sanitized show: status $status"; cat "$work/log"; exit 1
fi
printf '2\n' | "$optimised" --headless --frame-hashes "$work/optimised" --wav "$work/optimised.wav" \
    >/dev/null 2>&1
cmp -s "$work/optimised" "$work/sanitized" || { echo "sanitized build shows other frames"; exit 1; }
cmp -s "$work/optimised.wav" "$work/sanitized.wav" || { echo "sanitized build plays other sound"; exit 1; }
echo "sanitized show: $(wc -l < "$work/sanitized") frames, no report"
