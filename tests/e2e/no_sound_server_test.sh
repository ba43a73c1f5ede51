#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No sound server and no card: the default input finds no server to record from and
# falls back to ALSA, whose capabilities query fails; the error box titled
# "Probléme Matérielle : waveInGetDevCaps" gives the sound system's reason, and after OK
# the program ends, its main window never shown.
#   - in-process, where the box's text can be read;
#   - the real program in a private X server, answered with the keyboard.
source "$(dirname "$0")/pulse.sh"

# Nothing may start a server behind the test's back: clients are told not to spawn one,
# and the server they would look for does not exist.
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
e2e_gtest RealInput.WithoutSoundServerTheCapabilitiesQueryFailsWithTheSystemsReason default

: "${TRAZAN_BIN:?the program to test}"
x_start
e2e_start_program
e2e_wait_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' "error box"
BOX=$WIN
e2e_log "error box $BOX shown"
if x_window '^Trazan$' >/dev/null; then
  e2e_log "FAIL: the main window is shown"
  exit 1
fi
e2e_answer_error_box "$BOX"
if [ -e "$XDG_RUNTIME_DIR/pulse/native" ]; then
  e2e_log "FAIL: a sound server was started"
  exit 1
fi
e2e_log passed
