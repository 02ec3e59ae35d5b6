#!/usr/bin/env bash
# Draws docs/stills.png: a still of each of the ten parts and of both credit rolls from a
# headless run, each in the 4:3 shape the monitor gives the 320 x 200 picture, put together
# with ImageMagick's montage. Builds build/ first if needed.
# Usage: docs/stills.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja >/dev/null
cmake --build "$ROOT/build" --target korva korva_show_data >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '2\n' | "$ROOT/build/host/korva" --headless --frames "$work/frames" \
    --timeline "$work/timeline" >/dev/null
# Each part 60 % of the way through, the ending's two rolls at 30 % and 85 %; the timeline counts
# ticks of the 70.0019 Hz timer, the frames come at 70.086 Hz.
stills=$(awk -F'\t' 'NR > 1 {
        at = $1 == "ending" ? "0.30 0.85" : "0.60"
        n = split(at, shares, " ")
        for (i = 1; i <= n; ++i)
            printf "%06d\n", ($2 + ($5 - $2) * shares[i]) / 70.0019 * 70.086
    }' "$work/timeline")
files=()
for index in $stills; do files+=("$work/frames/$index.png"); done
montage "${files[@]}" -filter box -resize '240x180!' -tile 4x3 -geometry +4+4 \
    -background '#202020' +dither -colors 256 "PNG8:$ROOT/docs/stills.png"
echo "wrote docs/stills.png from frames $(echo $stills)"
