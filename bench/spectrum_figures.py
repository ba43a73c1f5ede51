#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The spectrum window's figures, as bench/figures.py's lines:

  bench/spectrum_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

- what one spectrum costs per size, reading a peak, drawing the traces
  (Google Benchmark: bench/spectrum_bench.cpp);
- from a frame's last sample to the screen, and the window's own CPU, on a tap fed as a
  sound server feeds it (bench/spectrum_latency.cpp, in a private Xvfb);
- the whole program on the demo input, both channels, 44100/s, ON: CPU of the program
  and the X server with the window open (Ctrl+F) less the main window alone, in the
  same run, and each apart.
"""
import os
import subprocess
import sys

from benchmarks import medians
from figures import emit
from session import Session, desktop_parts
from window_cost import emit_window_cost, open_and_closed


def latency(build, quick):
    s = Session(build, desktop=desktop_parts(sys.argv))
    try:
        out = subprocess.run([os.path.join(build, "bench", "trazan_spectrum_latency"), "4" if quick else "10"],
                             check=True, capture_output=True, text=True, env=dict(s.env, QT_QPA_PLATFORM="xcb")).stdout
    finally:
        s.close()
    return [line.split("\t") for line in out.splitlines() if line.count("\t") == 3]


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    rows, cmd = medians(build, "trazan_spectrum_bench", quick)
    for n in (1024, 4096, 16384, 65536):
        emit(f"spectrum of one channel, N = {n} (window, FFTW, power)", round(rows[f'BM_powerSpectrum/{n}'], 1), "µs",
             f"{cmd} (BM_powerSpectrum/{n})")
    for n in (16384, 65536):
        emit(f"first spectrum at N = {n}: FFTW measures its plan (spectrum thread)",
             round(rows[f'BM_planFirstUse/{n}/iterations:1'] / 1000), "ms", f"{cmd} (BM_planFirstUse)")
    emit("highest peak and THD of one channel, N = 16384", round(rows['BM_readPeakAndDistortion'], 1), "µs",
         f"{cmd} (BM_readPeakAndDistortion)")
    for arg, what in ((0, "linear"), (1, "logarithmic")):
        emit(f"both traces over the grid, 700 x 400, {what}", round(rows[f'BM_drawTraces/{arg}'], 1), "µs",
             f"{cmd} (BM_drawTraces/{arg})")
    for name, value, unit, how in latency(build, quick):
        v = float(value)
        target, ok = "", None
        if name == "spectrum window cpu":
            target, ok = "≤ 1.5", v <= 1.5
        if name == "spectrum latency largest":
            frames = float(how.split("; ")[1].split()[0])
            target, ok = "≤ 2 display frames", frames <= 2
        emit(name, v, unit, how, target, ok)
    # The first spectrum needs 16384 frames, and the first opening FFTW's measuring.
    phases, window = open_and_closed(build, quick, "spectrum", "ctrl+f", "Spectre", 2)
    emit_window_cost("spectrum", phases, window, "spectrum_figures.py", 1.5)

if __name__ == "__main__":
    main()
