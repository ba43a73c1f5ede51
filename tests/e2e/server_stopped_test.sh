#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound server stops answering (SIGSTOP) under the real program capturing from
# ALSA's default PCM (its PulseAudio plugin), in a private X server:
#   - the silent input is reported in one box, and after OK the program ends at once
#     (closing the PCM waited for the server, ~30 s, while the window was frozen);
#   - a time-base change while the server is stopped does not freeze the window: a
#     close then ends the program.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"


x_start || e2e_fail "the X server did not start"

# The program on the default input, running, with the server's tone arriving.
launch_capturing() {
  pulse_kill
  pulse_start
  pulse_tone 1000 250 0.9 0.9
  e2e_start_program TRAZAN_INPUT=alsa:default
  e2e_wait_window '^Trazan$' "main window"
  WID=$WIN
  x_click onoff
  sleep 1
  kill -0 "$TRAZAN_PID" 2>/dev/null || e2e_fail "the program ended while capturing"
}
stop_server() {
  kill -STOP "$PULSE_PID"
  e2e_log "pulseaudio $PULSE_PID stopped"
}

# ---- the silent input reported, then OK ---------------------------------------------

launch_capturing
stop_server
e2e_wait_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$' "error box with the server stopped"
e2e_log "error box shown: $(xdotool getwindowname "$WIN")"
e2e_answer_error_box "$WIN"
e2e_log "ended after OK"

# ---- a time-base change with the server stopped --------------------------------------

launch_capturing
stop_server
sleep 0.5
x_click "ms(4)"  # channel A's "5 ms"
sleep 1
x_close "$WID"
ended() { ! kill -0 "$TRAZAN_PID" 2>/dev/null; }
# A box may come first (the reopened input cannot reach the server): answered, the
# program ends as well, with the status of an ending on a device's fault.
any_box() { BOX=$(x_window '^Probl.+me Mat.+rielle'); }
for _ in $(seq 100); do
  ended && break
  if any_box; then
    e2e_log "error box shown: $(xdotool getwindowname "$BOX")"
    xdotool windowfocus --sync "$BOX" key Return
  fi
  sleep 0.1
done
ended || e2e_fail "the window froze after a time-base change with the server stopped"
status=0
wait "$TRAZAN_PID" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 1 ] || e2e_fail "ended with status $status"
e2e_log "ended with status $status"
e2e_log passed
