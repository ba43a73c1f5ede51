#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The display goes away under the real program (the X server killed): while an error
# box waits for its OK at start-up, while the instrument records, and while the box of
# a sound server that died over the shown window waits: each time the program ends at
# once with Qt's status 1, no crash, no sanitizer report.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"

# Starts the program on input $1 in a fresh X server; XVFB_PID and TRAZAN_PID are set.
start_on() {
  rm -f "$E2E_DIR/display"
  x_start
  XVFB_PID=${E2E_PIDS[-1]}
  TRAZAN_INPUT=$1 QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
}

# Kills the X server and checks how the program ended.
display_goes() {
  local what=$1 status=0
  kill -9 "$XVFB_PID"
  ended() { ! kill -0 "$TRAZAN_PID" 2>/dev/null; }
  e2e_retry 100 ended || {
    e2e_log "FAIL: $what: the program did not end when the display went"
    exit 1
  }
  wait "$TRAZAN_PID" || status=$?
  if [ "$status" -ne 1 ] || grep -qE 'AddressSanitizer|LeakSanitizer|runtime error|double free' "$E2E_DIR/trazan.log"; then
    cat "$E2E_DIR/trazan.log" >&2
    e2e_log "FAIL: $what: ended with status $status"
    exit 1
  fi
  e2e_log "$what: ended with status 1"
}

start_on nothing-at-all
box_shown() { x_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' >/dev/null; }
e2e_retry 150 box_shown || {
  cat "$E2E_DIR/trazan.log" >&2
  e2e_log "FAIL: no error box"
  exit 1
}
display_goes "error box open"

# Presses "ON" once the main window shows.
press_on() {
  main_shown() { WID=$(x_window '^Trazan$'); }
  e2e_retry 150 main_shown || {
    cat "$E2E_DIR/trazan.log" >&2
    e2e_log "FAIL: no main window"
    exit 1
  }
  eval "$(xdotool getwindowgeometry --shell "$WID")"  # X, Y, WIDTH, HEIGHT of the client area
  # "ON", in layout units of the 8004-unit-wide client area.
  read -r px py < <(python3 -c "s = $WIDTH / 8004; print(round($X + (60 + 1095 / 2) * s), round($Y + (4020 + 375 / 2) * s))")
  xdotool mousemove "$px" "$py" click 1
  sleep 1
}

start_on demo
press_on
display_goes "recording"

pulse_start
pulse_tone 1000 250 0.9 0.9
start_on default
press_on
pulse_kill
box_over_window() { x_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$' >/dev/null; }
e2e_retry 150 box_over_window || {
  cat "$E2E_DIR/trazan.log" >&2
  e2e_log "FAIL: no error box after the server died"
  exit 1
}
display_goes "error box over the window"
e2e_log passed
