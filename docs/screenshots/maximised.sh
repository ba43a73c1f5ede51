#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window maximised on a 1920 x 1080 screen, both channels running on the demo
# input, as docs/screenshots/trazan-maximised.png shows it:
#   docs/screenshots/maximised.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
source "$(dirname "$0")/screenshot_desk.sh"
desk_start 1920x1080x24
demo_start "$bin"
wid=$WID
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
