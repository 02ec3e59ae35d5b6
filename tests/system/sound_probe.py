#!/usr/bin/env python3
"""Listens to a sound server's sink while korva plays in its window, then checks the recording.

Recording: either parec on the sink's monitor, or (--pipe FIFO --ppm P) a reader that takes a
pipe sink's output at P ppm off the nominal rate, as a device with a slow clock would. While
korva runs, the frame hashes it writes are watched and each line's wall time noted, which ties
the machine's time to the picture; the recording's sample frames are tied to the wall time at
which they came. After korva ends: what korva played (its own --wav, PLAYED) must be the
headless WAV's music (envelope correlation), and the recording must be PLAYED, with no gap of
silence and no skip (the lag of each second against it within 2 ms of the one before), and
sound and picture a steady distance apart (through the null sink also less than 120 ms apart).
PLAYED, not the headless WAV, ties the sound to the machine's time: in real time the show's
start-up takes real time, so its music begins later in machine time than headless.

Usage: sound_probe.py REFERENCE.wav PLAYED.wav HASHES RECORDING.raw [--pipe FIFO --ppm P]
       -- KORVA ARGS...
"""
import fcntl
import os
import subprocess
import sys
import threading
import time
import wave

import numpy as np

RATE = 48000
FRAME = 4  # bytes of a stereo 16-bit frame
F_SETPIPE_SZ = 1031
# The sound's delay behind the picture as this probe sees it through the null sink, the way
# through the monitor and parec included (about 97 ms measured, of which the queue's 41 ms).
LONGEST_OFFSET_MS = 120


def record_monitor(out, stamps, stop):
    parec = subprocess.Popen(["parec", "--rate=%d" % RATE, "--format=s16le", "--channels=2",
                              "--latency-msec=5", "--raw"], stdout=subprocess.PIPE)
    got = 0
    while not stop.is_set():
        chunk = os.read(parec.stdout.fileno(), 4096)
        if not chunk:
            break
        stamps.append((time.monotonic(), got + len(chunk) // FRAME))
        got += len(chunk) // FRAME
        out.write(chunk)
    parec.terminate()
    parec.wait()


def read_pipe(path, ppm, out, stamps, stop):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    except OSError:
        pass
    rate = RATE * (1 + ppm * 1e-6)
    # A device that was kept from taking its frames goes on at its own pace and does not
    # catch up: more than 5 ms behind its clock, the clock moves on.
    most_behind = RATE // 200
    start = time.monotonic()
    got = 0
    while not stop.is_set():
        due = int((time.monotonic() - start) * rate) - got
        if due > most_behind:
            start += (due - most_behind) / rate
            due = most_behind
        if due <= 0:
            time.sleep(0.001)
            continue
        try:
            chunk = os.read(fd, due * FRAME)
        except BlockingIOError:
            chunk = b""
        if not chunk:
            time.sleep(0.001)
            continue
        chunk = chunk[: len(chunk) // FRAME * FRAME]
        got += len(chunk) // FRAME
        stamps.append((time.monotonic(), got))
        out.write(chunk)
    os.close(fd)


def pipe_reader_process(path, ppm, recording, stamp_file):
    """The slow device in a process of its own: no other thread of this probe holds it up."""
    stop = threading.Event()
    stamps = []
    with open(recording, "wb") as out:
        reader = threading.Thread(target=read_pipe, args=(path, ppm, out, stamps, stop))
        reader.start()
        sys.stdin.read()  # until the probe closes the pipe
        stop.set()
        reader.join()
    with open(stamp_file, "w") as f:
        f.writelines("%.6f %d\n" % stamp for stamp in stamps)


def watch_hashes(path, seen, stop):
    offset = 0
    partial = b""
    while not stop.is_set():
        try:
            if os.path.getsize(path) < offset:  # written anew
                offset, partial = 0, b""
            with open(path, "rb") as f:
                f.seek(offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        now = time.monotonic()
        if data:
            offset += len(data)
            lines = (partial + data).split(b"\n")
            partial = lines.pop()
            for line in lines:
                seen.append((now, int(line.split()[1]) / 1e6))
        time.sleep(0.001)


def envelope(mono, step):
    n = len(mono) // step
    blocks = mono[: n * step].reshape(n, step).astype(np.float64)
    return np.sqrt((blocks ** 2).mean(axis=1))


def best_lag(a, b, lags):
    """The lag L in `lags` (samples of b after a) at which b[L:] matches a best."""
    best, best_score = None, -2.0
    for lag in lags:
        x = a[: len(b) - lag] if lag >= 0 else a[-lag:]
        y = b[lag:] if lag >= 0 else b[: len(b) + lag]
        n = min(len(x), len(y))
        if n < 10:
            continue
        x, y = x[:n] - x[:n].mean(), y[:n] - y[:n].mean()
        d = np.sqrt((x * x).sum() * (y * y).sum())
        score = (x * y).sum() / d if d > 0 else -1
        if score > best_score:
            best, best_score = lag, score
    return best, best_score


def main():
    args = sys.argv[1:]
    if args[0] == "--read-pipe":
        pipe_reader_process(args[1], float(args[2]), args[3], args[4])
        return
    split = args.index("--")
    mine, command = args[:split], args[split + 1:]
    reference, played, hashes, recording = mine[:4]
    pipe = mine[mine.index("--pipe") + 1] if "--pipe" in mine else None
    ppm = float(mine[mine.index("--ppm") + 1]) if "--ppm" in mine else 0.0

    stop = threading.Event()
    stamps, seen = [], []
    stamp_file = recording + ".stamps"
    if pipe:
        listener = subprocess.Popen([sys.executable, __file__, "--read-pipe", pipe, str(ppm),
                                     recording, stamp_file], stdin=subprocess.PIPE)
    else:
        out = open(recording, "wb")
        listener = threading.Thread(target=record_monitor, args=(out, stamps, stop))
        listener.start()
    watcher = threading.Thread(target=watch_hashes, args=(hashes, seen, stop))
    watcher.start()
    time.sleep(0.5)
    status = subprocess.call(command)
    time.sleep(0.5)
    stop.set()
    if pipe:
        listener.communicate()
        with open(stamp_file) as f:
            stamps = [(float(wall), int(frames)) for wall, frames in (line.split() for line in f)]
    else:
        listener.join()
        out.close()
    watcher.join()
    failures = [] if status == 0 else ["korva ended with status %d" % status]
    analyse(reference, played, recording, stamps, seen, ppm, failures)


def read_wav_mono(path):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2)
    return frames.astype(np.int32).sum(axis=1)


def analyse(reference, played, recording, stamps, seen, ppm, failures):
    headless_mono = read_wav_mono(reference)
    ref_mono = read_wav_mono(played)
    rec = np.frombuffer(open(recording, "rb").read(), dtype=np.int16).reshape(-1, 2)
    rec_mono = rec.astype(np.int32).sum(axis=1)
    print("recording: %.1f s, played %.1f s" % (len(rec) / RATE, len(ref_mono) / RATE))

    # Where the show's sound lies in the recording: 10 ms envelopes, lags of up to 5 s either
    # way (the recording may begin before korva or after its first sound).
    coarse = RATE // 100
    env_ref, env_rec = envelope(ref_mono, coarse), envelope(rec_mono, coarse)
    late_steps, correlation = best_lag(envelope(headless_mono, coarse), env_ref, range(0, 101))
    print("played: the headless music %.2f s later in machine time; envelope correlation %.4f"
          % (late_steps / 100, correlation))
    if correlation < 0.9:
        failures.append("korva did not play the headless run's music (correlation %.3f)"
                        % correlation)
    first_sound = int(np.argmax(env_ref > env_ref.max() * 0.05)) * coarse
    lag_steps, correlation = best_lag(env_ref, env_rec, range(-500, 501))
    lag = lag_steps * coarse
    print("the show's sound is %.2f s into the recording; envelope correlation %.4f"
          % (lag / RATE, correlation))
    if correlation < 0.9:
        failures.append("the recording is not the show's music (correlation %.3f)" % correlation)

    # The lag in each 2 s, from 1 ms envelopes within 40 ms of the whole's: a gap or a skip
    # moves it by its length; the device's drift by at most 1 ms a second.
    fine = RATE // 1000
    env_ref, env_rec = envelope(ref_mono, fine), envelope(rec_mono, fine)
    lags = []
    piece = 2000
    end = min(len(env_ref), len(env_rec) - lag // fine) - piece
    for at in range(first_sound // fine + 1000, end, piece):
        if env_ref[at: at + piece].mean() < 50:
            continue
        base = at + lag // fine - 40
        if base < 0:
            continue
        local, score = best_lag(env_ref[at: at + piece], env_rec[base: base + piece + 80], range(0, 81))
        if score > 0.9:
            lags.append((at / 1000, (local - 40) * fine + lag))
    jumps = [(t, l - pl) for (pt, pl), (t, l) in zip(lags, lags[1:])
             if abs(l - pl) > (t - pt) * RATE * 1e-3 + 2 * fine]
    drift = (lags[-1][1] - lags[0][1]) * 1000 / RATE if lags else 0
    print("lag measured in %d pieces of 2 s; it moved %.1f ms from first to last; %d jumps"
          % (len(lags), drift, len(jumps)))
    # Enough pieces to follow the lag through the minute. Through the slow pipe the quiet
    # opening's pieces often match below 0.9 (9 to 16 of some 28 pieces matched in twelve
    # runs); skips and underruns are counted by korva itself as well.
    if len(lags) < 5:
        failures.append("too few pieces matched the show's sound")
    if jumps:
        failures.append("skips at %s" % ", ".join("%.0f s (%+.1f ms)" % (t, d * 1000 / RATE) for t, d in jumps[:5]))

    # The lag at any point of the show, between the pieces' lags (the device's drift moves it).
    def lag_at(ref_frames):
        return np.rint(np.interp(ref_frames / RATE, [t for t, _ in lags], [l for _, l in lags])).astype(np.int64)

    # No gap: no 2 ms of digital silence where the show's sound is not silent.
    if lags:
        window = RATE // 500
        start = first_sound + RATE
        stop = min(len(ref_mono), len(rec_mono) - int(max(l for _, l in lags))) - RATE
        frames = np.arange(start, stop)
        quiet = rec_mono[frames + lag_at(frames)] == 0
        silent = np.convolve(quiet.astype(np.int32), np.ones(window, dtype=np.int32), "valid") == window
        loud = np.convolve((np.abs(ref_mono[start:stop]) > 64).astype(np.int32),
                           np.ones(window, dtype=np.int32), "valid") == window
        hits = np.nonzero(silent & loud)[0]
        if len(hits):
            gaps = 1 + int((np.diff(hits) > window).sum())
            failures.append("%d gaps of silence, the first %.3f s into the show"
                            % (gaps, (start + hits[0]) / RATE))

    # Sound and picture: for each, the wall time less the machine time of what was seen, in
    # the first and the last third of the run; the earliest sighting is the truest (each chunk
    # of the recording and each hash line is seen a little after it was made). The recording's
    # own way from the sink adds to the sound's delay.
    if seen and stamps and len(lags) > 3:
        rec_frames = np.array([frames for _, frames in stamps], dtype=np.int64)
        walls = np.array([wall for wall, _ in stamps])
        guess = rec_frames - lags[0][1]
        machine = rec_frames - lag_at(guess)
        sound_ahead = walls - machine / RATE
        span = (seen[0][0], seen[-1][0])
        offsets = []
        for part in (0, 2):
            low = span[0] + (span[1] - span[0]) * part / 3
            high = low + (span[1] - span[0]) / 3
            picture = min(wall - t for wall, t in seen if low <= wall <= high)
            inside = (walls >= low) & (walls <= high) & (machine > first_sound)
            offsets.append((sound_ahead[inside].min() - picture) * 1000)
        print("the sound comes %.1f ms after the picture early in the run, %.1f ms late in it"
              % tuple(offsets))
        # Through the pipe the sound also waits in the pipe's own buffer: only its steadiness
        # is checked there.
        if ppm == 0 and max(abs(o) for o in offsets) > LONGEST_OFFSET_MS:
            failures.append("sound and picture %.1f ms apart" % max(offsets, key=abs))
        # The pipe's reader paces itself in steps of its own, and the pipe starts the run filling
        # up: through it the offset early in the run wanders by up to some 13 ms.
        steadiness_ms = 10 if ppm == 0 else 25
        if abs(offsets[1] - offsets[0]) > steadiness_ms:
            failures.append("sound and picture drift apart by %.1f ms" % (offsets[1] - offsets[0]))
    else:
        failures.append("no frames or no sound were seen")
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
