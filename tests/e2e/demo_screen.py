#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the oscilloscope's screen out of screenshots (binary PPM, as `import -depth 8
ppm:FILE` writes them).

  demo_screen.py ecran SHOT                  -> "X Y W H" of the cyan screen, in pixels
  demo_screen.py trace SHOT X Y W H          -> how many pixels of the red trace it shows
  demo_screen.py start SHOT X Y W H          -> the red trace's first column, from X
  demo_screen.py offset SHOT1 SHOT2 X Y W H  -> "DX DY": how far the red trace moved
  demo_screen.py period SHOT X Y W H         -> "PERIOD CROSSINGS": the red trace's period
                                                in pixels, from its crossings of its mid-line
"""
import sys

SCREEN = (0, 192, 192)
TRACE = (255, 0, 0)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i : i + 1].isspace():
            i += 1
        if data[i : i + 1] == b"#":
            while data[i : i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j : j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[i + 1 :]


def pixels_of(path, colour, box=None):
    width, height, px = read_ppm(path)
    x0, y0, w, h = box or (0, 0, width, height)
    want = bytes(colour)
    found = set()
    for y in range(y0, y0 + h):
        row = px[3 * (y * width + x0) : 3 * (y * width + x0 + w)]
        start = row.find(want)
        while start >= 0:
            if start % 3 == 0:
                found.add((x0 + start // 3, y))
            start = row.find(want, start + 1)
    return found


def ecran(shot):
    cyan = pixels_of(shot, SCREEN)
    if len(cyan) < 1000:
        sys.exit("no screen in the shot")
    xs = [x for x, _ in cyan]
    ys = [y for _, y in cyan]
    # The cyan lies inside the screen's one-pixel border.
    x0, y0 = min(xs) - 1, min(ys) - 1
    return x0, y0, max(xs) + 2 - x0, max(ys) + 2 - y0


def offset(before, after):
    """The shift that lays the most of the first trace onto the second."""
    best, best_hits = (0, 0), -1
    cx = sum(x for x, _ in after) / len(after) - sum(x for x, _ in before) / len(before)
    cy = sum(y for _, y in after) / len(after) - sum(y for _, y in before) / len(before)
    # The centroids give a first guess (part of a trace can leave the screen).
    span = 40
    for dy in range(round(cy) - span, round(cy) + span + 1):
        shifted_rows = {}
        for x, y in before:
            shifted_rows.setdefault(y + dy, []).append(x)
        for dx in range(round(cx) - span, round(cx) + span + 1):
            hits = 0
            for y, xs in shifted_rows.items():
                for x in xs:
                    if (x + dx, y) in after:
                        hits += 1
            if hits > best_hits:
                best, best_hits = (dx, dy), hits
    return best


def period(trace):
    columns = {}
    for x, y in trace:
        lo, hi = columns.get(x, (y, y))
        columns[x] = (min(lo, y), max(hi, y))
    ys = [y for _, y in trace]
    mid = (min(ys) + max(ys)) / 2
    # Where the trace passes from one side of its mid-line to the other (a grid line
    # drawn across it can hide single pixels, so columns are compared, not pixels).
    crossings, side, last = [], 0, None
    for x in sorted(columns):
        lo, hi = columns[x]
        now = 1 if lo > mid else -1 if hi < mid else 0
        if now and side and now != side:
            crossings.append((last + x) / 2)
        if now:
            side, last = now, x
    if len(crossings) < 3:
        return 0.0, len(crossings)
    return 2 * (crossings[-1] - crossings[0]) / (len(crossings) - 1), len(crossings)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    what = argv[1]
    if what == "ecran":
        print(*ecran(argv[2]))
    elif what == "trace":
        print(len(pixels_of(argv[2], TRACE, tuple(map(int, argv[3:7])))))
    elif what == "start":
        trace = pixels_of(argv[2], TRACE, tuple(map(int, argv[3:7])))
        if not trace:
            sys.exit("no trace in the shot")
        print(min(x for x, _ in trace) - int(argv[3]))
    elif what == "offset":
        box = tuple(map(int, argv[4:8]))
        before, after = pixels_of(argv[2], TRACE, box), pixels_of(argv[3], TRACE, box)
        if not before or not after:
            sys.exit("no trace in a shot")
        print(*offset(before, after))
    elif what == "period":
        p, n = period(pixels_of(argv[2], TRACE, tuple(map(int, argv[3:7]))))
        print(f"{p:.2f} {n}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
