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
  e2e_start_program TRAZAN_INPUT="$1"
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
e2e_wait_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' "error box"
display_goes "error box open"

# Presses "ON" once the main window shows.
press_on() {
  e2e_wait_window '^Trazan$' "main window"
  WID=$WIN
  x_click onoff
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
e2e_wait_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$' "error box after the server died"
display_goes "error box over the window"
e2e_log passed
