#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The trigger over every frame of the stream, as bench/figures.py's lines:

  trigger_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

- bench/trigger_bench.cpp: 100 seeded files of 10 s of silence with one 5 ms burst of
  1 kHz: the single shot against Auto; a pulse train's edges counted with hysteresis and
  holdoff;
- the whole program on the demo input at 44100/s, both channels: Normal (--trigger=normal,
  the edge searched in every frame on its own thread) against Auto, in the same rounds.
"""
import os
import subprocess
import sys

from figures import emit, emit_subject_threads, interleave, own_cpu, per_window
from session import Session, Trazan, desktop_parts


def bursts(build, quick):
    cmd = [os.path.join(build, "bench", "trazan_trigger_bench"), "30" if quick else "100"]
    f = {}
    for line in subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.splitlines():
        name, value, _unit = line.split("\t")
        f[name] = int(value)
    how = " ".join([os.path.relpath(cmd[0])] + cmd[1:])
    files = f["files"]
    caught, placed = f["single shot caught"], f["single shot at the pre-trigger position"]
    emit(f"single shot on {files} files of a 5 ms burst in 10 s of silence, caught with the edge at the "
         f"pre-trigger position (0, 50, 90 % in turn), to the sample", placed, f"of {files}",
         f"{how}: the files' frames through a tap 100 times faster than a card, read by the trigger's thread at "
         f"\" 0 Div\" and 0.05 division of hysteresis ({caught} caught)", f"{files} of {files}", placed == files)
    emit(f"Auto on the same files: the burst on the screen", f["auto shown on the screen"], f"of {files}",
         f"{how}: each 200-frame buffer searched as a pass searches it (the burst triggers one of them in "
         f"{f['auto triggered in a buffer']} of {files}); the screen shows the last buffer finished at each 60 Hz "
         f"frame, for that frame alone")
    pulses, through = f["pulse train pulses"], f["pulse train edges the holdoff lets through"]
    counted = f["pulse train edges counted, hysteresis and holdoff"]
    emit(f"pulse train of {pulses} rippled edges, holdoff 100 frames: edges counted", counted,
         f"of {through} the holdoff lets through", f"{how}: 44100/s; without holdoff "
         f"{f['pulse train edges counted, hysteresis, no holdoff']} of {pulses} (none twice), without hysteresis "
         f"either {f['pulse train edges counted, neither']}", f"{through}", counted == through)


def cost(build, quick, argv):
    rounds, window = (1, 5) if quick else (3, 10)
    s = Session(build, desktop=desktop_parts(argv))
    try:
        auto = Trazan(s, "Auto", 44100)
        normal = Trazan(s, "Normal", 44100, args=["--trigger=normal"])
        subjects = [auto, normal]
        interleave(subjects, rounds, window, lambda t: [])
        cpu = {t: own_cpu(t) for t in subjects}
        for t in subjects:
            emit_subject_threads(t, "trazan", {})
            t.quit()
        added = cpu[normal].median - cpu[auto].median
        how = (f"bench/trigger_figures.py: {s.describe()}, demo input 44100/s, B on, ON clicked, {rounds} windows "
               f"of {window} s interleaved; /proc/PID/task/*/schedstat")
        emit("Normal over Auto, demo 44100/s, both channels: program cpu", added, "points of a core",
             f"{how}: Auto {cpu[auto].median:.2f} %, Normal {cpu[normal].median:.2f} % (medians)", "≤ 0.3",
             added <= 0.3)
    finally:
        s.close()


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    bursts(build, quick)
    cost(build, quick, sys.argv[2:])


if __name__ == "__main__":
    main()
