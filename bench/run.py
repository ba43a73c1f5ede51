#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every figure of `make bench`, each against its target, with what produced it.

  bench/run.py BUILD_DIR [--quick]

Figures are reported, never asserted: the verdict column says which targets this
machine met.

Kernels: Google Benchmark (bench/kernels_bench.cpp), at device pixel ratio 1 and 2.
Whole program: bench/program.py (Xvfb, demo input, measured from /proc).
Sound routes: bench/route.sh + bench/routes.py (private PulseAudio and PipeWire servers),
judged by bench/route_figures.py.
"""
import json
import os
import subprocess
import sys

from keep_figures import keep_rows
from route_figures import ROUTES, route_rows, route_summary, run_route
from spectrum_figures import spectrum_rows

HERE = os.path.dirname(os.path.abspath(__file__))


def kernels(build, dpr, quick):
    cmd = [os.path.join(build, "bench", "trazan_kernels"), f"--dpr={dpr}", "--benchmark_format=json",
           "--benchmark_repetitions=1" if quick else "--benchmark_repetitions=5",
           "--benchmark_report_aggregates_only=true"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        # The median of the repetitions, or the single run.
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"])
        rows[name] = (b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1000, b.get("label", ""))
    return rows, " ".join(os.path.relpath(c) if i == 0 else c for i, c in enumerate(cmd[:2]))


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    table = []  # figure, measured, target, verdict, how

    def add(figure, value, unit, target, ok, how):
        verdict = "" if ok is None else ("met" if ok else "MISSED")
        table.append((figure, f"{value} {unit}", target, verdict, how))

    for dpr in (1, 2):
        rows, cmd = kernels(build, dpr, quick)
        ns, _ = rows["BM_processSamples"]
        if dpr == 1:
            add("measureChannels + scaleSamples, both channels", f"{ns:.0f}", "ns", "< 1 µs", ns < 1000,
                f"{cmd} (BM_processSamples)")
        for bench, what in (("BM_drawScreen_time", "drawScreen, time display"),
                            ("BM_drawScreen_xy", "drawScreen, XY"),
                            ("BM_drawScreen_time_repaint", "drawScreen + repaint, time display"),
                            ("BM_drawScreen_xy_repaint", "drawScreen + repaint, XY"),
                            ("BM_drawScreen_time_listed", "drawScreen, lines listed only")):
            ns, label = rows[bench]
            target = "< 50 µs" if dpr == 1 and bench in ("BM_drawScreen_time", "BM_drawScreen_xy") else ""
            add(f"{what}, ratio {dpr} ({label.split(',')[0]})", f"{ns / 1000:.1f}", "µs", target,
                ns < 50000 if target else None, f"{cmd} ({bench})")
        # The window maximised on a 1920 x 1080 screen: zoom 3.
        for bench, what in (("BM_drawScreen_time_zoom3", "drawScreen at zoom 3, time display"),
                            ("BM_drawScreen_xy_zoom3", "drawScreen at zoom 3, XY"),
                            ("BM_drawScreen_time_zoom3_repaint", "drawScreen + repaint at zoom 3, time display")):
            ns, label = rows[bench]
            target = "< 150 µs" if dpr == 1 and not bench.endswith("repaint") else ""
            add(f"{what}, ratio {dpr} ({label.split(',')[0]})", f"{ns / 1000:.1f}", "µs", target,
                ns < 150000 if target else None, f"{cmd} ({bench})")

    keep_rows(build, quick, add)

    prog = subprocess.run([sys.executable, os.path.join(HERE, "program.py"), build] + (["--quick"] if quick else []),
                          check=True, capture_output=True, text=True).stdout
    for line in prog.splitlines():
        name, value, unit, how = line.split("\t")
        v = float(value)
        target, ok = "", None
        if name.startswith("cpu stopped"):
            target, ok = "≤ 0.5 %", v <= 0.5
        elif name.startswith("cpu running, zoom"):
            target, ok = "≤ 4 %", v <= 4
        elif name.startswith("cpu running"):
            target, ok = "≤ 3 %", v <= 3
        elif name.startswith("passes"):
            target, ok = "≥ 97 %", v >= 97
        elif name.startswith("tap open"):
            target, ok = "≤ 0.3", v <= 0.3
        elif name.startswith("capture wakes"):
            target, ok = "≤ 1.1", v <= 1.1
        add(name, value, unit, target, ok, "bench/program.py: " + how)

    spectrum_rows(build, quick, add)

    figures = {route: run_route(build, route, quick) for route, _, _ in ROUTES + [("xoscope", "", "")]}
    route_rows(figures, add)

    print_table(["figure", "measured", "target", "verdict", "command"], table, right=(1,))
    print()
    print_table(*route_summary(figures))


def print_table(head, rows, right=()):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head) - 1)]
    for r in [head] + rows:
        cells = [f"{str(c):>{w}}" if i in right else f"{str(c):<{w}}" for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells + [str(r[-1])]).rstrip())


if __name__ == "__main__":
    main()
