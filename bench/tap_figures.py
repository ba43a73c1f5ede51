#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tap of the whole stream and the pacing of WAV files, as bench/figures.py's lines:

  tap_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

- the demo input at 44100/s, both channels, with a reader of the tap (TRAZAN_BENCH_TAP,
  which bench builds read: a thread taking what the tap holds every 0.1 s) against none,
  in the same rounds; the capture loop's wake-ups per buffer meanwhile;
- WAV files of one frame, two frames and one second at 768 kHz played at 10000/s: what
  pacing a file costs must not grow as the file shrinks.
"""
import math
import os
import re
import struct
import sys
import wave

from figures import emit, interleave, per_window
from session import Session, Trazan, desktop_parts


def write_wav(path, rate, frames):
    """A stereo 16-bit WAV of a 1 kHz tone, `frames` long."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                               (int(8000 * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(frames))))


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    rounds, window = (1, 5) if quick else (3, 10)
    s = Session(build, desktop=desktop_parts(sys.argv[2:]))
    try:
        closed = Trazan(s, "tap closed", 44100)
        opened = Trazan(s, "tap open", 44100, env={"TRAZAN_BENCH_TAP": "1"})
        files = []
        for frames, what in ((1, "one frame"), (2, "two frames"), (768000, "one second")):
            path = os.path.join(s.work, f"f{frames}.wav")
            write_wav(path, 768000, frames)
            files.append(Trazan(s, f"file of {what} at 768 kHz, 10000/s", 10000, input_name=f"file:{path}"))
        subjects = [closed, opened] + files
        interleave(subjects, rounds, window, lambda t: [])
        cpu = {t: per_window(t, lambda u, t=t: u.cpu[t.pid]) for t in subjects}
        wakes = {t: per_window(t, lambda u, t=t: u.wakes(t.pid, "trazan-capture")) for t in subjects}
        for t in subjects:
            t.quit()
        how = (f"bench/tap_figures.py: {s.describe()}, B on, ON clicked, {rounds} windows of {window} s "
               f"interleaved; /proc/PID/stat")
        added = cpu[opened].median - cpu[closed].median
        log = opened.program.log
        log.seek(0)
        report = re.search(r"trazan: tap (.*)", log.read())
        emit("tap open, cpu over closed, demo 44100/s", added, "points of a core",
             f"{how}: closed {cpu[closed].median:.2f} %, open {cpu[opened].median:.2f} % (TRAZAN_BENCH_TAP, "
             f"a reader every 0.1 s; {report.group(1) if report else 'no reader report'})", "≤ 0.3", added <= 0.3)
        for t in (closed, opened):
            per_buffer = wakes[t].median / (t.rate / 200)
            emit(f"capture loop wake-ups per buffer, demo 44100/s, {t.label}", per_buffer, "per buffer",
                 f"{how}; voluntary switches of the trazan-capture thread", "≤ 1.1", per_buffer <= 1.1)
        for t in files:
            emit(f"{t.label}: program cpu", cpu[t], "% of a core", f"{how}; TRAZAN_INPUT=file:PATH (1 kHz, stereo)",
                 *(("≤ 3 × the one-second file", cpu[t].median <= 3 * cpu[files[-1]].median) if t is not files[-1]
                   else ("", None)))
    finally:
        s.close()


if __name__ == "__main__":
    main()
