# SPDX-License-Identifier: GPL-3.0-or-later
"""A Google Benchmark program of this folder run on Qt's offscreen platform: the median
of its repetitions (three; one with --quick) per benchmark, in µs."""
import json
import os
import subprocess


def medians(build, program, quick):
    """({benchmark: median µs}, the command as the figures name it)."""
    cmd = [os.path.join(build, "bench", program), "--benchmark_format=json",
           "--benchmark_repetitions=1" if quick else "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        unit = {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
        rows[b.get("run_name", b["name"])] = b["real_time"] * unit
    return rows, os.path.relpath(cmd[0])
