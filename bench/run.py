#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every figure of `make bench`, each against its target, with what produced it.

  bench/run.py BUILD_DIR [--quick]

Figures are reported, never asserted: the verdict column says which targets this
machine met.

Kernels: Google Benchmark (bench/kernels_bench.cpp), at device pixel ratio 1 and 2.
Whole program: bench/program.py (Xvfb, demo input, measured from /proc).
ALSA: bench/alsa_stopped.sh and bench/latency.sh (a private PulseAudio server).
"""
import json
import os
import subprocess
import sys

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
        add(name, value, unit, target, ok, "bench/program.py: " + how)

    alsa = subprocess.run(["bash", os.path.join(HERE, "alsa_stopped.sh"), build], check=True, capture_output=True,
                          text=True).stdout.split()
    add("cpu stopped, ALSA backend", alsa[0], "% of a core", "≤ 0.5 %", float(alsa[0]) <= 0.5,
        f"bench/alsa_stopped.sh {build}: offscreen, PulseAudio null sink monitor, /proc/PID/stat over 20 s "
        f"(the sound server meanwhile: {alsa[1]} %)")

    lat = subprocess.run(["bash", os.path.join(HERE, "latency.sh"), build, "--buffers=1000"], check=True,
                         capture_output=True, text=True).stdout
    head, values = lat.splitlines()[0], dict(l.split(" ", 1) for l in lat.splitlines()[1:])
    us = {k: float(v.split()[0]) for k, v in values.items()}
    how = f"bench/latency.sh {build} --buffers=1000 ({head})"
    add("latency, median", f"{us['median']:.0f}", "µs", "< 1 ms", us["median"] < 1000, how)
    add("latency, 99th percentile", f"{us['p99']:.0f}", "µs", "", None, how)
    add("latency, worst", f"{us['worst']:.0f}", "µs", "< 5 ms", us["worst"] < 5000, how)

    widths = [max(len(r[i]) for r in table + [("figure", "measured", "target", "verdict", "")]) for i in range(4)]
    print(f"{'figure':<{widths[0]}}  {'measured':>{widths[1]}}  {'target':<{widths[2]}}  {'verdict':<{widths[3]}}  command")
    for r in table:
        print(f"{r[0]:<{widths[0]}}  {r[1]:>{widths[1]}}  {r[2]:<{widths[2]}}  {r[3]:<{widths[3]}}  {r[4]}")


if __name__ == "__main__":
    main()
