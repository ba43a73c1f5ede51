#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Mesures window's figures, as bench/figures.py's lines:

  bench/measure_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

- what a picture costs it: every figure of both channels and the pair over the screen's
  81 points, adding them to the statistics, drawing its picture with cursors, a newer
  picture painted in the open window, and a refresh of its table and readouts (Google
  Benchmark: bench/measure_bench.cpp);
- the whole program on the demo input, both channels, 44100/s, ON: CPU of the program
  and the X server with the window open (Ctrl+M) less the main window alone, in the
  same run, in turn, and each apart.
"""
import sys

from benchmarks import medians
from figures import emit
from window_cost import emit_window_cost, open_and_closed


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    rows, cmd = medians(build, "trazan_measure_bench", quick)
    emit("every figure of both channels and the pair, 81 points at 44100/s", round(rows["BM_measureTraces"], 2), "µs",
         f"{cmd} (BM_measureTraces)")
    emit("a picture's figures added to the statistics", round(rows["BM_statisticsAdd"], 3), "µs",
         f"{cmd} (BM_statisticsAdd)")
    emit("the Mesures picture with cursors over its grid, 736 x 420", round(rows["BM_drawMesures"], 1), "µs",
         f"{cmd} (BM_drawMesures)")
    emit("a newer picture painted in the open window (offscreen)", round(rows["BM_paintMesuresPlot"], 1), "µs",
         f"{cmd} (BM_paintMesuresPlot)")
    emit("its table, readouts and picture written and painted (offscreen)", round(rows["BM_refreshMesures"], 1), "µs",
         f"{cmd} (BM_refreshMesures)")
    phases, window = open_and_closed(build, quick, "measure", "ctrl+m", "Mesures", 1)
    emit_window_cost("Mesures", phases, window, "measure_figures.py", 1)

if __name__ == "__main__":
    main()
