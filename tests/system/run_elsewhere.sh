#!/usr/bin/env bash
# ./run called from another directory: relative paths in its arguments (--data-dir, --wav,
# --frame-hashes, --record) mean what they mean there, and with nothing to build it prints
# nothing of the build.
# Usage: run_elsewhere.sh SOURCE_DIR DATA_DIR
set -u
source_dir=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/here/mydata"
cp "$data"/KORVA.00[123] "$work/here/mydata/"
record=()
command -v ffmpeg >/dev/null && record=(--record show.mkv --record-size 320x240)
cd "$work/here"
printf '2\n' | KORVA_NO_INSTALL=1 "$source_dir/run" --headless --power-off-after 3 \
    --data-dir mydata --wav out.wav --frame-hashes hashes.txt "${record[@]}" >/dev/null 2>"$work/err"
status=$?
[ $status -eq 0 ] || fail "./run ended with status $status"
[ ! -s "$work/err" ] || fail "./run printed on stderr: $(cat "$work/err")"
[ -s out.wav ] || fail "no out.wav where ./run was called"
[ -s hashes.txt ] || fail "no hashes.txt where ./run was called"
[ ${#record[@]} -eq 0 ] || [ -s show.mkv ] || fail "no show.mkv where ./run was called"
[ -z "$(ls -A mydata | grep -v '^KORVA.00[123]$')" ] || fail "./run wrote into the data directory"
[ $failures -eq 0 ] && echo "all checks passed"
[ $failures -eq 0 ]
