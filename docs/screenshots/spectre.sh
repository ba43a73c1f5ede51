#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The spectrum window beside the running instrument, both channels of the demo input at
# 44100 per second, as docs/screenshots/spectre.png shows it:
#   docs/screenshots/spectre.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
source "$(dirname "$0")/screenshot_desk.sh"
desk_start
demo_start "$bin"
# "B on/off", "0.2ms", then "ON".
click_controls "$bin" 'ABselect(1)' 'ms(0)' onoff
xdotool windowfocus --sync "$WID" key ctrl+f
sid=$(window '^Spectre$')
# The first spectrum needs 16384 frames, then the readouts follow.
sleep 3
import -window "$sid" "$out"
