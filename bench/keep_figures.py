#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of keeping what the screen shows: saving the picture, and recording.

  keep_rows(build, quick, add)  adds its rows to bench/run.py's table.

Saving: Google Benchmark (bench/keep_bench.cpp), the main window zoomed three times.
Recording: bench/recording_bench.cpp, a tap written at a card's pace for ten minutes
(thirty seconds with --quick), its recorder thread's CPU and the frames it lost.
"""
import json
import os
import subprocess


def keep_rows(build, quick, add):
    cmd = [os.path.join(build, "bench", "trazan_keep_bench"), "--benchmark_format=json",
           "--benchmark_repetitions=1" if quick else "--benchmark_repetitions=5",
           "--benchmark_report_aggregates_only=true"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    how = " ".join([os.path.relpath(cmd[0])] + cmd[1:2])
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"])
        ms = b["real_time"] / {"ns": 1e6, "us": 1e3, "ms": 1}[b["time_unit"]]
        what = {"BM_savePng_zoom3": "save PNG at zoom 3", "BM_saveSvg_zoom3": "save SVG at zoom 3",
                "BM_saveCsv": "save CSV"}[name]
        png = name == "BM_savePng_zoom3"
        size = f" ({b.get('label', '').split(',')[0]})" if name != "BM_saveCsv" else ""
        add(f"{what}{size}", f"{ms:.1f}", "ms", "< 50 ms" if png else "",
            ms < 50 if png else None, f"{how} ({name})")

    seconds = 30 if quick else 600
    cmd = [os.path.join(build, "bench", "trazan_recording_bench"), str(seconds)]
    figures = {}
    for line in subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.splitlines():
        name, value, _unit = line.split("\t")
        figures[name] = float(value)
    how = " ".join([os.path.relpath(cmd[0])] + cmd[1:])
    cpu = figures["recorder cpu"]
    add("recording at 44.1 kHz, recorder thread", f"{cpu:.3f}", "% of a core", "≤ 0.5 %", cpu <= 0.5, how)
    lost = int(figures["overrun frames"])
    whole = int(figures["frames recorded"]) == int(figures["frames written"])
    add(f"recording of {seconds // 60 or seconds} {'min' if seconds >= 60 else 's'}, frames lost "
        f"({int(figures['frames recorded'])} of {int(figures['frames written'])} recorded)", str(lost), "frames",
        "0", lost == 0 and whole, how)
