#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window maximised on a 1920 x 1080 screen, both channels running on the demo
# input, as docs/screenshots/trazan-maximised.png shows it:
#   docs/screenshots/maximised.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
work=$(mktemp -d)
xvfb=; app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime TRAZAN_INPUT=demo QT_QPA_PLATFORM=xcb "$bin" 2>"$work/stderr" &
app=$!
wid=
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name '^Trazan$' 2>/dev/null | head -1) && [ -n "$wid" ] && break
  sleep 0.1
done
# No window manager here: maximising is the whole screen's size at its corner.
xdotool windowmove "$wid" 0 0 windowsize "$wid" 1920 1080
sleep 1
# "B on/off", then "ON", at the zoom the window's size gives (client area 534 x 305 at 1x,
# 15 layout units per pixel at 96 DPI, content centred).
python3 - >"$work/clicks" <<'PY'
s = min(1920 / 534, 1080 / 305)
ox, oy = (1920 - round(534 * s)) // 2, (1080 - round(305 * s)) // 2
for tx, ty in ((5940 + 150, 3600 + 75), (60 + 547, 4020 + 187)):
    print(round(ox + tx / 15 * s), round(oy + ty / 15 * s))
PY
while read -r x y; do xdotool mousemove "$x" "$y" click 1; sleep 0.5; done <"$work/clicks"
sleep 2
import -window root "$out"
