#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the readouts of a saved CSV of the screen would say of one channel.

  csv_readouts.py FILE CHANNEL   ->  "PERIOD_SAMPLES VMAX VMIN ROWS"

The period is the mean distance between rising crossings of zero in the raw samples
(0 when fewer than two); volts as the file gives them.
"""
import csv
import sys


def main():
    path, channel = sys.argv[1], sys.argv[2]
    with open(path, newline="", encoding="utf-8") as f:
        rows = [r for r in csv.reader(line for line in f if not line.startswith("#"))]
    head, rows = rows[0], rows[1:]
    raw = [int(r[head.index(f"{channel}_raw")]) for r in rows]
    volts = [float(r[head.index(f"{channel}_V")]) for r in rows]
    ups = [i for i in range(1, len(raw)) if raw[i - 1] < 0 <= raw[i]]
    period = (ups[-1] - ups[0]) / (len(ups) - 1) if len(ups) > 1 else 0
    print(f"{period:.2f} {max(volts):.3f} {min(volts):.3f} {len(rows)}")


if __name__ == "__main__":
    main()
