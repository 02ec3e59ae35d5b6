#!/usr/bin/env bash
# The show as a video file: both containers hold a 4:3 picture and sound of the same length
# (within one frame), the video begins at power-on on the text screen, a file name is taken as it stands and never passed to a shell, and a
# missing ffmpeg is refused before the show starts.
# Usage: record_video.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

record() {  # FILE SIZE SECONDS
    printf '2\n' | timeout 120 "$korva" --headless --power-off-after "$3" --record-size "$2" --record "$1" \
        >/dev/null 2>"$work/log" || { fail "recording $1 ended with status $? (124: it hung)"; cat "$work/log"; }
}
stream() {  # FILE v|a ENTRIES
    ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of csv=p=0 "$1"
}
# The time the last packet of a stream ends.
stream_end() {  # FILE v|a
    ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time \
        -of csv=p=0 "$1" | awk -F, '{ end = $1 + $2 } END { printf "%.4f", end }'
}
check() {  # FILE VIDEO_CODEC AUDIO_CODEC SIZE SECONDS
    local video audio v_end a_end
    video=$(stream "$1" v codec_name,width,height)
    audio=$(stream "$1" a codec_name)
    [ "$video" = "$2,${4/x/,}" ] || fail "$1: video stream is '$video', expected $2 at $4"
    [ "$audio" = "$3" ] || fail "$1: audio stream is '$audio', expected $3"
    v_end=$(stream_end "$1" v)
    a_end=$(stream_end "$1" a)
    echo "$1: $video / $audio, picture to $v_end s, sound to $a_end s"
    awk -v v="$v_end" -v a="$a_end" 'BEGIN { d = v - a; exit !(d < 1 / 70.086 + 0.002 && -d < 1 / 70.086 + 0.002) }' ||
        fail "$1: picture and sound differ by more than a frame"
    awk -v v="$v_end" -v s="$5" 'BEGIN { exit !(v > s - 1.5 && v < s + 0.1) }' ||
        fail "$1: $v_end s of video from a run of $5 s"
}

lossless="$work/show.mkv"
record "$lossless" 320x240 3
check "$lossless" ffv1 flac 320x240 3
# Frame 35, half a second after power-on, is the banner and the menu of the headless frames
# (the two scalings differ by about 0.03; a black frame would be off by its spread, 0.09).
printf '2\n' | "$korva" --headless --power-off-after 1 --frames "$work/frames" >/dev/null 2>&1
ffmpeg -v error -i "$lossless" -vf 'select=eq(n\,35)' -frames:v 1 "$work/video35.png"
convert "$work/frames/000035.png" -filter box -resize '320x240!' "$work/frame35.png"
error=$(compare -metric RMSE "$work/video35.png" "$work/frame35.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
spread=$(convert "$work/video35.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
echo "video frame 35 against the headless text frame: RMSE $error, spread $spread"
awk -v e="$error" -v s="$spread" 'BEGIN { exit !(e < 0.05 && s > 0.05) }' ||
    fail "the video's frame 35 is not the text screen (RMSE $error, spread $spread)"

# A name full of what a shell would act on.
odd="$work/"'a b;$(touch INJECTED)`touch INJECTED`.mp4'
record "$odd" 640x480 2
[ -f "$odd" ] || fail "no file under the odd name"
[ -e INJECTED ] || [ -e "$work/INJECTED" ] && fail "the file name reached a shell"
[ -f "$odd" ] && check "$odd" h264 aac 640x480 2

printf '2\n' | PATH=/nonexistent "$korva" --headless --record "$work/none.mkv" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "without ffmpeg the status is $status, expected 1"
grep -q ffmpeg "$work/err" || fail "without ffmpeg the message does not name it: $(cat "$work/err")"
[ -s "$work/out" ] && fail "without ffmpeg the show started anyway"
[ -e "$work/none.mkv" ] && fail "without ffmpeg a file was left behind"

[ $failures -eq 0 ]
