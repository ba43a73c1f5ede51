#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Mesures window beside the running instrument, as docs/screenshots/mesures.png shows
# it: a WAV file of 1 kHz on A and, lagging it by 90° at half its amplitude, on B, at
# the start's 10 kS/s, both channels on, the cursors shown:
#   docs/screenshots/mesures.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
source "$(dirname "$0")/screenshot_desk.sh"
python3 - "$work/tones.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(10000)
    s = lambda n, a, lag: round(a * 32767 * math.sin(2 * math.pi * 1000 * n / 10000 - lag))
    w.writeframes(b"".join(struct.pack("<hh", s(n, 0.8, 0), s(n, 0.4, math.pi / 2)) for n in range(20000)))
PY
desk_start
# A configuration folder of its own: no calibration of the user's.
export XDG_CONFIG_HOME=$work/config
demo_start "$bin" --input="file:$work/tones.wav"
# "B on/off", then "ON".
click_controls "$bin" 'ABselect(1)' onoff
xdotool windowfocus --sync "$WID" key ctrl+m
mid=$(window '^Mesures$')
# The cursors (Alt+C), and a few seconds of statistics.
xdotool windowfocus --sync "$mid" key alt+c
sleep 3
import -window "$mid" "$out"
