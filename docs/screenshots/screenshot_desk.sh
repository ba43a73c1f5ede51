# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the screenshot scripts of this folder: a private X server and the program
# on the demo input, ended with the script.
#   desk_start [SCREEN]     Xvfb (tests/support/x_server.sh), DISPLAY set to it
#   demo_start BIN [ARG...] the program on the demo input, no window manager; WID is its
#                           main window
#   window TITLE            prints the id of the first visible window titled TITLE
#   click_controls BIN CONTROL...  clicks each control of the main window where the
#                           program's own layout puts them (WID's window, zoom 1)
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/support" && pwd)
work=$(mktemp -d)
xvfb=; app=
desk_cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap desk_cleanup EXIT

desk_start() {
  bash "$support/x_server.sh" 5 "${1:-1280x1024x24}" 5>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  mkdir -m 700 "$work/runtime"
}

window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

demo_start() {
  local bin=$1
  shift
  XDG_RUNTIME_DIR=$work/runtime TRAZAN_INPUT=demo QT_QPA_PLATFORM=xcb "$bin" "$@" 2>"$work/stderr" &
  app=$!
  WID=$(window '^Trazan$')
}

click_controls() {
  local bin=$1 control X Y WIDTH HEIGHT SCREEN WINDOW px py
  shift
  "$bin" --dump-layout >"$work/layout.json"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  for control in "$@"; do
    read -r px py < <(python3 "$support/layout.py" "$work/layout.json" F1 "$control" "$X" "$Y" "$WIDTH")
    xdotool mousemove "$px" "$py" click 1
    sleep 0.5
  done
}
