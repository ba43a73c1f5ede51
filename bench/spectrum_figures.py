#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The spectrum window's figures, for bench/run.py (spectrum_rows) or alone:

  bench/spectrum_figures.py BUILD_DIR [--quick]

- what one spectrum costs per size, reading a peak, drawing the traces
  (Google Benchmark: bench/spectrum_bench.cpp);
- from a frame's last sample to the screen, and the window's own CPU, on a tap fed as a
  sound server feeds it (bench/spectrum_latency.cpp, in a private Xvfb);
- the whole program on the demo input, both channels, 44100/s, ON: CPU with the window
  open (Ctrl+F) less the main window alone, in the same run.
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import program  # noqa: E402


def kernels(build, quick):
    cmd = [os.path.join(build, "bench", "trazan_spectrum_bench"), "--benchmark_format=json",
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


def latency(build, quick):
    s = program.Session(build)
    try:
        out = subprocess.run([os.path.join(build, "bench", "trazan_spectrum_latency"), "4" if quick else "10"],
                             check=True, capture_output=True, text=True, env=dict(s.env, QT_QPA_PLATFORM="xcb")).stdout
    finally:
        s.close()
    return [line.split("\t") for line in out.splitlines() if line.count("\t") == 3]


def whole_program(build, quick):
    """CPU of the program running at 44100/s with both channels, the spectrum window
    closed and open in turn (the machine's own load drifts from minute to minute):
    the median of what each opening added to the closed phases around it."""
    window = 3 if quick else 8
    rounds = 1 if quick else 3
    s = program.Session(build)
    try:
        p, _ = s.start()
        s.click(p, "ABselect(1)")
        s.click(p, f"ms({program.RATE_ROW[44100]})")
        time.sleep(0.5)
        s.click(p, "onoff")
        time.sleep(1)
        closed = [program.cpu_share([p.pid], window)[0]]
        opened = []
        for _ in range(rounds):
            s.xdotool("windowfocus", "--sync", p.wid, "key", "ctrl+f")
            # The first spectrum needs 16384 frames, and the first opening FFTW's measuring.
            time.sleep(2)
            opened.append(program.cpu_share([p.pid], window)[0])
            sid = s.xdotool("search", "--onlyvisible", "--name", "^Spectre$").split()[0]
            s.xdotool("windowfocus", "--sync", sid, "key", "Escape")
            time.sleep(1)
            closed.append(program.cpu_share([p.pid], window)[0])
        s.quit(p)
    finally:
        s.close()
    added = sorted(o - (closed[i] + closed[i + 1]) / 2 for i, o in enumerate(opened))
    return added[len(added) // 2], closed, opened, window


def spectrum_rows(build, quick, add):
    rows, cmd = kernels(build, quick)
    for n in (1024, 4096, 16384, 65536):
        add(f"spectrum of one channel, N = {n} (window, FFTW, power)", f"{rows[f'BM_powerSpectrum/{n}']:.1f}", "µs", "",
            None, f"{cmd} (BM_powerSpectrum/{n})")
    for n in (16384, 65536):
        add(f"first spectrum at N = {n}: FFTW measures its plan (spectrum thread)",
            f"{rows[f'BM_planFirstUse/{n}/iterations:1'] / 1000:.0f}", "ms", "", None, f"{cmd} (BM_planFirstUse)")
    add("highest peak and THD of one channel, N = 16384", f"{rows['BM_readPeakAndDistortion']:.1f}", "µs", "", None,
        f"{cmd} (BM_readPeakAndDistortion)")
    for arg, what in ((0, "linear"), (1, "logarithmic")):
        add(f"both traces over the grid, 700 x 400, {what}", f"{rows[f'BM_drawTraces/{arg}']:.1f}", "µs", "", None,
            f"{cmd} (BM_drawTraces/{arg})")
    for name, value, unit, how in latency(build, quick):
        v = float(value)
        target, ok = "", None
        if name == "spectrum window cpu":
            target, ok = "≤ 1.5", v <= 1.5
        if name == "spectrum latency largest":
            frames = float(how.split("; ")[1].split()[0])
            target, ok = "≤ 2 display frames", frames <= 2
        add(name, value, unit, target, ok, how)
    added, closed, opened, window = whole_program(build, quick)
    add("CPU with the spectrum window open, less the main window alone (demo input, both channels, 44100/s)",
        f"{added:.2f}", "% of a core", "≤ 1.5", added <= 1.5,
        f"bench/spectrum_figures.py: /proc/PID/stat over {window} s a phase, closed "
        + " / ".join(f"{v:.2f}" for v in closed) + " %, open " + " / ".join(f"{v:.2f}" for v in opened)
        + " % in turn, the median of each opening less the closed phases beside it; counts only once the "
        "demo input feeds the layer's tap")


if __name__ == "__main__":
    def show(figure, value, unit, target, ok, how):
        verdict = "" if ok is None else ("met" if ok else "MISSED")
        print(f"{figure}\t{value} {unit}\t{target}\t{verdict}\t{how}")

    spectrum_rows(sys.argv[1], "--quick" in sys.argv, show)
