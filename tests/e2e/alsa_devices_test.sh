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
: "${TRAZAN_BIN:?the program to test}"


FIFO=$E2E_DIR/fifo
mkfifo "$FIFO"
head -c 800000 /dev/zero >"$E2E_DIR/data.raw"
cat >"$HOME/.asoundrc" <<EOF
pcm.filenull { type file slave.pcm null file "/dev/null" infile "$E2E_DIR/data.raw" format raw }
pcm.fifo { type file slave.pcm null file "/dev/null" infile "$FIFO" format raw }
EOF

x_start || e2e_fail "the X server did not start"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$TRAZAN_PID/stat"; }

# ---- devices that always have frames ------------------------------------------------

capture_then_close() {  # TRAZAN_INPUT value, what it is
  e2e_start_program TRAZAN_INPUT="$1"
  e2e_wait_window '^Trazan$' "main window on $2"
  WID=$WIN
  x_click onoff
  sleep 1
  kill -0 "$TRAZAN_PID" 2>/dev/null || e2e_fail "the program ended while capturing from $2"
  # A device that never waits used to be read in a loop that never slept: a core or
  # two kept busy. Paced, the program needs a small part of one.
  local t0 ticks
  t0=$(cpu_ticks)
  sleep 3
  ticks=$(($(cpu_ticks) - t0))
  e2e_log "$2: $ticks CPU ticks in 3 s"
  [ "$ticks" -lt $((3 * $(getconf CLK_TCK) * 8 / 10)) ] || e2e_fail "$2 keeps a core busy ($ticks ticks in 3 s)"
  x_close "$WID"
  e2e_expect_exit 0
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
e2e_start_program TRAZAN_INPUT=alsa:nosuch
e2e_wait_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' "error box for an unknown PCM"
e2e_answer_error_box "$WIN"
e2e_log passed
