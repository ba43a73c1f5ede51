#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Faults of a real sound server while the instrument captures from it:
#   - the sink suspended for a moment, then resumed: capture goes on, nothing reported;
#   - suspended for good: the silent input is reported and the program ends;
#   - the window closed while running at 100 samples per second: the program ends;
#   - the server killed: the error box names the failing call and after OK the program
#     ends, in-process (the text read) and as the real program in a private X server.
source "$(dirname "$0")/pulse.sh"

pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.SuspendedAndResumedSourceCaptureGoesOn
e2e_gtest RealInput.SourceSuspendedForGoodIsReportedAndTheProgramEnds
e2e_gtest RealInput.ClosingWhileRunningAtTheSlowestRateEndsTheProgram
e2e_gtest RealInput.ServerKilledWhileCapturingIsReportedAndTheProgramEnds

# ---- the real program: the server dies under it --------------------------------------

: "${TRAZAN_BIN:?the program to test}"
pulse_kill
pulse_start
pulse_tone 1000 250 0.9 0.9
x_start
e2e_start_program
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
x_click onoff
sleep 1
kill -0 "$TRAZAN_PID" 2>/dev/null || {
  cat "$E2E_DIR/trazan.log" >&2
  e2e_log "FAIL: the program ended while capturing"
  exit 1
}
pulse_kill
e2e_wait_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$' "error box after the server died"
e2e_log "error box shown: $(xdotool getwindowname "$WIN")"
e2e_answer_error_box "$WIN"
e2e_log passed
