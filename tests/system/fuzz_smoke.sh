#!/usr/bin/env bash
# A few seconds of each fuzz target on a seed corpus: the real data files plus small cuts of
# them. Any crash, leak or sanitizer report fails the run (libFuzzer exits non-zero).
# Usage: fuzz_smoke.sh FUZZ_BINARY SEED_FILE SECONDS
set -u
target=$1 seed=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$seed" "$work/corpus/whole"
for n in 3 25 100 400 1000 4000; do head -c $n "$seed" > "$work/corpus/head$n"; done
cd "$work" || exit 1
"$target" -max_total_time="$seconds" -max_len=131072 -rss_limit_mb=4096 -print_final_stats=1 \
    corpus > log 2>&1
status=$?
tail -n 12 log
exit $status
