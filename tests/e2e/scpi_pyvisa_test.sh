#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program driven by Debian's pyvisa and pyvisa-py over --listen, on a WAV file
# as the input, in a private X server (scpi_pyvisa.py): settings read back, the readout
# of a 1 kHz tone, the waveform equal to the CSV's samples; then the picture that
# :SAVE:IMAGe wrote is the very file Ctrl+S saves through its dialog.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
HERE=$(dirname "$0")
# Debian's pyvisa is the system Python's, whatever python3 comes first on the PATH.
PYVISA_PYTHON=
for py in /usr/bin/python3 python3; do
  if "$py" -c 'import pyvisa, pyvisa_py' 2>/dev/null; then PYVISA_PYTHON=$py; break; fi
done
[ -n "$PYVISA_PYTHON" ] || { e2e_log "pyvisa or pyvisa-py missing"; exit 77; }
SAVES=$E2E_DIR/saves
mkdir -p "$SAVES"
TONE=$E2E_DIR/tone.wav
sox -q -D -n -r 44100 -b 16 -c 2 -e signed-integer "$TONE" synth 5 sine 1000 sine 250 remix 1v0.5 2v0.25

x_start
e2e_start_listening --input="file:$TONE" --listen-folder="$SAVES"
grep -q "saving into $SAVES\$" "$E2E_DIR/trazan.log" || e2e_fail "the program does not say where it saves"

"$PYVISA_PYTHON" "$HERE/scpi_pyvisa.py" "$SCPI_PORT" "$SAVES" || e2e_fail "the pyvisa session"

xdotool windowfocus --sync "$WID" key ctrl+s
x_save_as '^Enregistrer…$' "$E2E_DIR/ctrl-s.png"
e2e_retry 50 test -s "$E2E_DIR/ctrl-s.png" || e2e_fail "Ctrl+S saved nothing"
cmp "$SAVES/pic.png" "$E2E_DIR/ctrl-s.png" || e2e_fail ":SAVE:IMAGe and Ctrl+S saved different pictures"
e2e_log ":SAVE:IMAGe wrote the PNG that Ctrl+S writes ($(stat -c %s "$SAVES/pic.png") bytes)"

x_close "$WID"
e2e_expect_exit 0
e2e_log passed
