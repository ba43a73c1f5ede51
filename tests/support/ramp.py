#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A ramp on stdout as raw stereo s16le, until the reader goes: frame n carries n, its
left sample the low 16 bits, its right sample the next 16. A frame of index 0 is
the first; any other silence is not the ramp's."""
import array
import sys

CHUNK = 4096
out = sys.stdout.buffer
n = 0
try:
    while True:
        frames = array.array("H", bytes(4 * CHUNK))
        for i in range(CHUNK):
            frames[2 * i] = (n + i) & 0xFFFF
            frames[2 * i + 1] = ((n + i) >> 16) & 0xFFFF
        out.write(frames.tobytes())
        n += CHUNK
except (BrokenPipeError, KeyboardInterrupt):
    pass
