#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Mesures window's figures, as bench/figures.py's lines:

  bench/measure_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

- what a picture costs it: every figure of both channels and the pair over the screen's
  81 points, adding them to the statistics, drawing its picture with cursors (Google
  Benchmark: bench/measure_bench.cpp);
- the whole program on the demo input, both channels, 44100/s, ON: CPU with the window
  open (Ctrl+M) less the main window alone, in the same run, in turn.
"""
import json
import os
import subprocess
import sys
import time

from figures import Spread, emit
from procfs import measure
from session import Session, Trazan, desktop_parts


def kernels(build, quick):
    cmd = [os.path.join(build, "bench", "trazan_measure_bench"), "--benchmark_format=json",
           "--benchmark_repetitions=1" if quick else "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        unit = {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
        rows[b.get("run_name", b["name"])] = b["real_time"] * unit  # µs
    return rows, os.path.relpath(cmd[0])


def whole_program(build, quick):
    """CPU of the program running at 44100/s with both channels, the Mesures window
    closed and open in turn (the machine's own load drifts from minute to minute): the
    median of what each opening added to the closed phases around it."""
    window = 3 if quick else 8
    rounds = 1 if quick else 3
    s = Session(build, desktop=desktop_parts(sys.argv))
    try:
        t = Trazan(s, "measure", 44100)
        t.on()
        time.sleep(1)
        closed = [measure(t.pids(), window).group(t.pids())]
        opened = []
        for _ in range(rounds):
            s.xdotool("windowfocus", "--sync", t.wid, "key", "ctrl+m")
            time.sleep(1)
            opened.append(measure(t.pids(), window).group(t.pids()))
            mid = s.xdotool("search", "--onlyvisible", "--name", "^Mesures$").split()[0]
            s.xdotool("windowfocus", "--sync", mid, "key", "Escape")
            time.sleep(1)
            closed.append(measure(t.pids(), window).group(t.pids()))
        t.off()
        t.quit()
    finally:
        s.close()
    added = [o - (closed[i] + closed[i + 1]) / 2 for i, o in enumerate(opened)]
    return Spread(added), closed, opened, window


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    rows, cmd = kernels(build, quick)
    emit("every figure of both channels and the pair, 81 points at 44100/s", round(rows["BM_measureTraces"], 2), "µs",
         f"{cmd} (BM_measureTraces)")
    emit("a picture's figures added to the statistics", round(rows["BM_statisticsAdd"], 3), "µs",
         f"{cmd} (BM_statisticsAdd)")
    emit("the Mesures picture with cursors over its grid, 736 x 420", round(rows["BM_drawMesures"], 1), "µs",
         f"{cmd} (BM_drawMesures)")
    added, closed, opened, window = whole_program(build, quick)
    emit("CPU with the Mesures window open, less the main window alone (demo input, both channels, 44100/s)",
         added, "% of a core",
         f"bench/measure_figures.py: /proc/PID/stat over {window} s a phase, closed "
         + " / ".join(f"{v:.2f}" for v in closed) + " %, open " + " / ".join(f"{v:.2f}" for v in opened)
         + " % in turn, the median of each opening less the closed phases beside it", "≤ 1", added.median <= 1)


if __name__ == "__main__":
    main()
