#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The per-pass kernels (bench/kernels_bench.cpp, Google Benchmark on Qt's offscreen
platform) at device pixel ratio 1 and 2: the median of five repetitions (one with
--quick), as bench/figures.py's lines.

  kernels.py BUILD_DIR [--quick]
"""
import json
import os
import subprocess
import sys

from figures import Spread, emit

DRAW = [  # benchmark, what, target in µs at ratio 1
    ("BM_drawScreen_time", "drawScreen, time display", 50),
    ("BM_drawScreen_xy", "drawScreen, XY", 50),
    ("BM_drawScreen_time_repaint", "drawScreen + repaint, time display", None),
    ("BM_drawScreen_time_new_repaint", "drawScreen + repaint, time display, new traces each time", None),
    ("BM_drawScreen_xy_repaint", "drawScreen + repaint, XY", None),
    ("BM_drawScreen_time_listed", "drawScreen, lines listed only", None),
    # The window maximised on a 1920 x 1080 screen: zoom 3.
    ("BM_drawScreen_time_zoom3", "drawScreen at zoom 3, time display", 150),
    ("BM_drawScreen_xy_zoom3", "drawScreen at zoom 3, XY", 150),
    ("BM_drawScreen_time_zoom3_repaint", "drawScreen + repaint at zoom 3, time display", None),
]


def kernels(build, dpr, quick):
    """{benchmark: (median ns, repetitions' ns, label)} and the command."""
    cmd = [os.path.join(build, "bench", "trazan_kernels"), f"--dpr={dpr}", "--benchmark_format=json",
           f"--benchmark_repetitions={1 if quick else 5}"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        ns = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1000
        runs.setdefault(b.get("run_name", b["name"]), ([], b.get("label", "")))[0].append(ns)
    return runs, f"{os.path.relpath(cmd[0])} {cmd[1]}"


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    for dpr in (1, 2):
        runs, cmd = kernels(build, dpr, quick)
        if dpr == 1:
            ns = Spread(runs["BM_processSamples"][0])
            emit("measureChannels + scaleSamples, both channels", ns, "ns", f"{cmd} (BM_processSamples)", "< 1 µs",
                 ns.median < 1000)
        for bench, what, limit in DRAW:
            ns, label = runs[bench]
            us = Spread([v / 1000 for v in ns])
            target = limit if dpr == 1 else None
            emit(f"{what}, ratio {dpr} ({label.split(',')[0]})", us, "µs", f"{cmd} ({bench})",
                 f"< {target} µs" if target else "", us.median < target if target else None)


if __name__ == "__main__":
    main()
