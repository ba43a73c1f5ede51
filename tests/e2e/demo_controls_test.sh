#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on the demo input, in a private X server, worked with the mouse as
# a user would and watched through screenshots:
#   - a left-button drag on the screen moves channel A's trace by the dragged distance;
#   - "5 ms" reopens the input at 2000 samples per second: the demo's 440 Hz tone then
#     repeats every 45.45 drawing units (4.545 samples), where "1  ms" showed 227.3.
set -euo pipefail

: "${TRAZAN_BIN:?the program to test}"
HERE=$(cd "$(dirname "$0")" && pwd)
SHOTS_PY="$HERE/demo_screen.py"
source "$HERE/pulse.sh"
WORK=$E2E_DIR

fail() {
  e2e_log "FAIL: $*"
  exit 1
}

e2e_on_failure() {
  echo "--- trazan output ---" >&2
  cat "$WORK/trazan.log" >&2 2>/dev/null
  # The screenshots tell what went wrong; keep them next to the build.
  local keep="${TRAZAN_BUILD_DIR:-/tmp}/demo_controls_failure"
  rm -rf "$keep" && mkdir -p "$keep"
  for f in "$WORK"/*.ppm; do [ -f "$f" ] && convert "$f" "$keep/$(basename "$f" .ppm).png"; done
  echo "screenshots kept in $keep" >&2
}

# ---- a private X server and the program on the demo input --------------------------

x_start || fail "the X server did not start"

e2e_start_program TRAZAN_INPUT=demo
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
eval "$(xdotool getwindowgeometry --shell "$WID")"  # X, Y, WIDTH, HEIGHT of the client area
e2e_log "window $WID at $X,$Y, $WIDTH x $HEIGHT"

shot() { import -window root -depth 8 "ppm:$WORK/$1.ppm"; }

shot start
read -r EX EY EW EH < <(python3 "$SHOTS_PY" ecran "$WORK/start.ppm")
e2e_log "screen at $EX,$EY, $EW x $EH pixels"
BOX="$EX $EY $EW $EH"

# ---- running: the tone's trace appears -------------------------------------------------

x_click onoff  # "ON"
has_trace() {
  shot running
  [ "$(python3 "$SHOTS_PY" trace "$WORK/running.ppm" $BOX)" -gt 200 ]
}
e2e_retry 100 has_trace || fail "no trace after ON"

# Period of the drawn trace, in pixels, against what a rate of 10 samples per division
# makes of 440 Hz: 10 drawing units per sample.
expect_period() {  # shot, samples per second, tolerance in percent
  local want got crossings
  want=$(python3 -c "print(10 * $2 / 440 * $EW / 800)")
  read -r got crossings < <(python3 "$SHOTS_PY" period "$WORK/$1.ppm" $BOX)
  python3 -c "import sys; sys.exit(0 if abs($got - $want) <= $want * $3 / 100 else 1)" || {
    e2e_log "period $got pixels over $crossings crossings, want $want (the input at $2 samples per second)"
    return 1
  }
}
expect_period running 10000 10 || fail "the start time base does not show 10000 samples per second"

# ---- a drag moves the trace by the dragged distance -------------------------------------

shot before
read -r x0 y0 < <(python3 -c "print($EX + $EW // 2, $EY + $EH // 2)")
DX=30 DY=-30
xdotool mousemove "$x0" "$y0" mousedown 1 \
  mousemove $((x0 + DX / 2)) $((y0 + DY / 2)) mousemove $((x0 + DX)) $((y0 + DY)) mouseup 1
moved() {
  shot after
  read -r mx my < <(python3 "$SHOTS_PY" offset "$WORK/before.ppm" "$WORK/after.ppm" $BOX)
  # Within 3 pixels, one sample step: each pass starts its trace at its own trigger
  # point, and the drag is made whole in drawing units.
  [ $((mx - DX)) -ge -3 ] && [ $((mx - DX)) -le 3 ] && [ $((my - DY)) -ge -3 ] && [ $((my - DY)) -le 3 ]
}
e2e_retry 20 moved || fail "dragged by $DX,$DY pixels, the trace moved by $mx,$my"
e2e_log "dragged by $DX,$DY pixels, the trace moved by $mx,$my"
# Whatever the trigger point, the trace begins at its shift: where the drag ended.
begins=$(python3 "$SHOTS_PY" start "$WORK/after.ppm" $BOX)
[ $((begins - DX)) -ge -1 ] && [ $((begins - DX)) -le 1 ] || fail "the trace begins at column $begins, not $DX"

# ---- "5 ms": 2000 samples per second ---------------------------------------------------------

x_click "ms(4)"  # channel A's "5 ms"
reopened() {
  shot fast
  expect_period fast 2000 10
}
e2e_retry 20 reopened || fail "after \"5 ms\" the trace does not show 2000 samples per second"
e2e_log "after \"5 ms\" the trace shows 440 Hz at 2000 samples per second"

kill -0 "$TRAZAN_PID" 2>/dev/null || fail "the program ended"
x_close "$WID"  # its close box
e2e_expect_exit 0
e2e_log "passed"
