#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Mesures window beside the running instrument, as docs/screenshots/mesures.png shows
# it: a WAV file of 1 kHz on A and, lagging it by 90° at half its amplitude, on B, at
# the start's 10 kS/s, both channels on, the cursors shown:
#   docs/screenshots/mesures.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../../tests/support
work=$(mktemp -d)
xvfb=; app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 - "$work/tones.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(10000)
    s = lambda n, a, lag: round(a * 32767 * math.sin(2 * math.pi * 1000 * n / 10000 - lag))
    w.writeframes(b"".join(struct.pack("<hh", s(n, 0.8, 0), s(n, 0.4, math.pi / 2)) for n in range(20000)))
PY
bash "$support/x_server.sh" 5 5>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -m 700 "$work/runtime"
# A configuration folder of its own: no calibration of the user's.
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config TRAZAN_INPUT=file:$work/tones.wav QT_QPA_PLATFORM=xcb \
  "$bin" 2>"$work/stderr" &
app=$!
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
wid=$(window '^Trazan$')
"$bin" --dump-layout >"$work/layout.json"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# "B on/off", then "ON", where the program's own layout puts them.
for control in 'ABselect(1)' onoff; do
  read -r px py < <(python3 "$support/layout.py" "$work/layout.json" F1 "$control" "$X" "$Y" "$WIDTH")
  xdotool mousemove "$px" "$py" click 1
  sleep 0.5
done
xdotool windowfocus --sync "$wid" key ctrl+m
mid=$(window '^Mesures$')
# The cursors (Alt+C), and a few seconds of statistics.
xdotool windowfocus --sync "$mid" key alt+c
sleep 3
import -window "$mid" "$out"
