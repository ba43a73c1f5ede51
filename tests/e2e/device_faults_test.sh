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
env -u TRAZAN_INPUT QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" >"$E2E_DIR/trazan.log" 2>&1 &
TRAZAN_PID=$!
e2e_track "$TRAZAN_PID"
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
kill -0 "$TRAZAN_PID" 2>/dev/null || {
  cat "$E2E_DIR/trazan.log" >&2
  e2e_log "FAIL: the program ended while capturing"
  exit 1
}
pulse_kill
box_shown() { BOX=$(x_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$'); }
e2e_retry 150 box_shown || {
  cat "$E2E_DIR/trazan.log" >&2
  e2e_log "FAIL: no error box after the server died"
  exit 1
}
e2e_log "error box shown: $(xdotool getwindowname "$BOX")"
e2e_answer_error_box "$BOX"
e2e_log passed
