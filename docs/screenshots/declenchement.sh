#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The trigger's window beside the running instrument, Normal mode with half the picture
# before the edge, both channels of the demo input at 44100 per second, as
# docs/screenshots/declenchement.png shows it:
#   docs/screenshots/declenchement.sh BUILD/trazan OUT.png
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
bash "$support/x_server.sh" 5 5>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime TRAZAN_INPUT=demo QT_QPA_PLATFORM=xcb \
  "$bin" --trigger=normal --pretrigger=50 2>"$work/stderr" &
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
# "B on/off", "0.2ms", then "ON", where the program's own layout puts them.
for control in 'ABselect(1)' 'ms(0)' onoff; do
  read -r px py < <(python3 "$support/layout.py" "$work/layout.json" F1 "$control" "$X" "$Y" "$WIDTH")
  xdotool mousemove "$px" "$py" click 1
  sleep 0.5
done
xdotool windowfocus --sync "$wid" key ctrl+t
tid=$(window '^Déclenchement$')
# A few seconds of edges counted, their rate read over a second of them.
sleep 3
import -window "$tid" "$out"
