#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The trigger's window beside the running instrument, Normal mode with half the picture
# before the edge, both channels of the demo input at 44100 per second, as
# docs/screenshots/declenchement.png shows it:
#   docs/screenshots/declenchement.sh BUILD/trazan OUT.png
# Needs Xvfb, xdotool and ImageMagick's import (the Makefile's test packages).
set -euo pipefail
bin=$1 out=$2
source "$(dirname "$0")/screenshot_desk.sh"
desk_start
demo_start "$bin" --trigger=normal --pretrigger=50
# "B on/off", "0.2ms", then "ON".
click_controls "$bin" 'ABselect(1)' 'ms(0)' onoff
xdotool windowfocus --sync "$WID" key ctrl+t
tid=$(window '^Déclenchement$')
# A few seconds of edges counted, their rate read over a second of them.
sleep 3
import -window "$tid" "$out"
