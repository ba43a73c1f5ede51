#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on ALSA devices of a private configuration ($HOME/.asoundrc), in a
# private X server:
#   - devices that never make a reader wait ("null", a `file` PCM over it reading a
#     file, the same reading a FIFO fed slowly or not at all): capture runs paced by
#     the clock, not keeping a core busy, and closing the window ends the program;
#   - an unknown PCM while a sound server runs: one box, in the library's words (read
#     in-process), and the program ends after OK.
source "$(dirname "$0")/pulse.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
: "${TRAZAN_BIN:?the program to test}"

fail() {
  e2e_log "FAIL: $*"
  exit 1
}
e2e_on_failure() {
  echo "--- trazan output ---" >&2
  cat "$E2E_DIR/trazan.log" >&2 2>/dev/null
}

FIFO=$E2E_DIR/fifo
mkfifo "$FIFO"
head -c 800000 /dev/zero >"$E2E_DIR/data.raw"
cat >"$HOME/.asoundrc" <<EOF
pcm.filenull { type file slave.pcm null file "/dev/null" infile "$E2E_DIR/data.raw" format raw }
pcm.fifo { type file slave.pcm null file "/dev/null" infile "$FIFO" format raw }
EOF

x_start || fail "the X server did not start"

# The program on TRAZAN_INPUT=$1, its main window found: TRAZAN_PID, WID and its
# client area's X, Y, WIDTH, HEIGHT.
launch() {
  TRAZAN_INPUT=$1 QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
  main_shown() { WID=$(x_window '^Trazan$'); }
  e2e_retry 150 main_shown || fail "no main window on $1"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
}
# A click at a point given in layout units of the 8004-unit-wide client area.
click_at() {
  read -r px py < <(python3 -c "s = $WIDTH / 8004; print(round($X + $1 * s), round($Y + $2 * s))")
  xdotool mousemove "$px" "$py" click 1
}
click_on() { click_at $((60 + 1095 / 2)) $((4020 + 375 / 2)); }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$TRAZAN_PID/stat"; }
# Closes the window as its close box does; the program must end, with status 0.
close_and_expect_end() {
  python3 "$HERE/close_window.py" "$WID" || fail "could not ask the window to close"
  ended() { ! kill -0 "$TRAZAN_PID" 2>/dev/null; }
  e2e_retry 100 ended || fail "the program did not end after its window was closed ($1)"
  local status=0
  wait "$TRAZAN_PID" || status=$?
  [ "$status" -eq 0 ] || fail "ended with status $status ($1)"
}

# ---- devices that always have frames ------------------------------------------------

capture_then_close() {  # TRAZAN_INPUT value, what it is
  launch "$1"
  click_on
  sleep 1
  kill -0 "$TRAZAN_PID" 2>/dev/null || fail "the program ended while capturing from $2"
  # A device that never waits used to be read in a loop that never slept: a core or
  # two kept busy. Paced, the program needs a small part of one.
  local t0 ticks
  t0=$(cpu_ticks)
  sleep 3
  ticks=$(($(cpu_ticks) - t0))
  e2e_log "$2: $ticks CPU ticks in 3 s"
  [ "$ticks" -lt $((3 * $(getconf CLK_TCK) * 8 / 10)) ] || fail "$2 keeps a core busy ($ticks ticks in 3 s)"
  close_and_expect_end "$2"
  e2e_log "$2: captured, closed, ended"
}

capture_then_close alsa:null '"null"'
capture_then_close alsa:filenull '"file" over "null"'

# Held open for writing, so that the plugin's open of the FIFO does not wait for a writer.
exec 7<>"$FIFO"
(while :; do head -c 400 /dev/zero >&7 || exit; sleep 0.02; done) &
FEEDER=$!
e2e_track "$FEEDER"
capture_then_close alsa:fifo 'a FIFO fed slowly'
kill "$FEEDER"
wait "$FEEDER" 2>/dev/null || true
capture_then_close alsa:fifo 'a FIFO nobody feeds'
exec 7>&-

# ---- an unknown PCM while a sound server runs ---------------------------------------

pulse_start
e2e_gtest RealInput.AnUnknownPcmWhileAServerRunsIsReportedInTheLibrarysWords
TRAZAN_INPUT=alsa:nosuch QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" >"$E2E_DIR/trazan.log" 2>&1 &
TRAZAN_PID=$!
e2e_track "$TRAZAN_PID"
box_shown() { BOX=$(x_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$'); }
e2e_retry 150 box_shown || fail "no error box for an unknown PCM"
e2e_answer_error_box "$BOX"
e2e_log passed
