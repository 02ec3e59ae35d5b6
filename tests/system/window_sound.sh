#!/usr/bin/env bash
# The window's sound through a real sound server: a PulseAudio server of our own (as root it
# needs only its own runtime directory) with a null sink, and a second one whose sink is a pipe
# read 500 ppm slower than its rate, as a device with a slow clock. korva plays 60 s into each,
# one after the other (two windows at once on a loaded machine left the main flows late enough
# to starve the sound); sound_probe.py records the sink and checks the recording against what
# korva played (its own WAV, itself the headless WAV's music): the same sound, no gap, no skip,
# sound and picture a steady distance apart. --stats must count no underrun and no skip.
# Usage: window_sound.sh KORVA DATA_DIR
set -u
korva=$1 data=$2
here=$(cd "$(dirname "$0")" && pwd)
seconds=62
source "$(dirname "$0")/xvfb_kit.sh"
export HOME=$work

(cd "$data" && printf '2\n' | "$korva" --headless --rate 48000 --wav "$work/reference.wav" \
    --power-off-after $((seconds + 3)) >/dev/null 2>&1) || { echo "FAIL: the headless run"; exit 1; }

start_xvfb

# A server in $work/NAME with the given sink module; its clients find it by XDG_RUNTIME_DIR.
start_server() {  # NAME SINK_MODULE
    local run=$work/$1
    mkdir -p "$run" && chmod 700 "$run"
    XDG_RUNTIME_DIR=$run pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L module-native-protocol-unix -L "$2" >"$work/$1.server" 2>&1 &
    servers+=($!)
    for _ in $(seq 100); do XDG_RUNTIME_DIR=$run pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "FAIL: the sound server $1 did not start"; cat "$work/$1.server"; exit 1
}
format="rate=48000 format=s16le channels=2"
start_server null "module-null-sink sink_name=korva $format"
start_server slow "module-pipe-sink sink_name=korva file=$work/slow.fifo $format"

play() {  # NAME [PROBE OPTIONS]
    local name=$1; shift
    XDG_RUNTIME_DIR=$work/$name PULSE_SINK=korva PULSE_SOURCE=korva.monitor \
        /usr/bin/python3 "$here/sound_probe.py" "$work/reference.wav" "$work/$name.wav" \
        "$work/$name.hashes" "$work/$name.raw" "$@" -- env DISPLAY="$display" \
        SDL_AUDIODRIVER=pulseaudio "$korva" --data-dir "$data" --stats --power-off-after $seconds \
        --rate 48000 --wav "$work/$name.wav" \
        --frame-hashes "$work/$name.hashes" < <(printf '2\n') >"$work/$name.probe" 2>"$work/$name.log"
}
failed=0
for name in null slow; do
    if [ "$name" = null ]; then play null; else play slow --pipe "$work/slow.fifo" --ppm -500; fi
    status=$?
    echo "== $name sink"
    sed -n 's/.*recording:/recording:/; /^recording:/,$p' "$work/$name.probe"
    grep -E "underruns|skips" "$work/$name.log"
    [ $status -eq 0 ] || failed=1
    grep -q "^audio underruns: 0$" "$work/$name.log" || { echo "FAIL: underruns counted"; failed=1; }
    grep -q "^audio skips: 0$" "$work/$name.log" || { echo "FAIL: skips counted"; failed=1; }
done
[ $failed -eq 0 ] && echo ok
exit $failed
