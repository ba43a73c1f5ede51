#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The spectrum window of the real program, worked with the keyboard in a private X
# server:
#   - on a WAV file of 1 kHz at half scale (no sound server): Ctrl+F opens "Spectre",
#     Ctrl+S there opens the save dialog, and the table saved as CSV peaks at 1 kHz and
#     -6 dBFS on channel A; saved as PNG it is a picture; Escape closes the window and
#     the program still ends as usual;
#   - on PulseAudio's native input, 1 kHz left and 250 Hz right with both channels on:
#     each channel's column peaks at its own tone.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"

# Saves the spectrum window $SWID shows as $1 through Ctrl+S and the save dialog; fails
# with the window's own error box when there is nothing to save.
save_spectrum() {
  local path=$1 dialog
  xdotool windowfocus --sync "$SWID" key ctrl+s
  e2e_wait_window '^Enregistrer le spectre$' "save dialog"
  dialog=$WIN
  # The file name box has the focus, with the suggested name in it.
  xdotool windowfocus --sync "$dialog" key ctrl+a type --delay 5 "$path"
  xdotool key Return
  saved() { [ -s "$path" ] || x_window '^Enregistrer$' >/dev/null; }
  e2e_retry 100 saved || e2e_fail "nothing saved as $path"
  if box=$(x_window '^Enregistrer$'); then
    e2e_log "error box instead of $path"
    return 1
  fi
  e2e_log "saved $(basename "$path") ($(stat -c %s "$path") bytes)"
}

# The highest row of a channel's column: "frequency level".
csv_peak() {
  python3 - "$1" "$2" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8")))
col = rows[0].index(sys.argv[2])
best = max(rows[1:], key=lambda r: float(r[col]))
print(best[0], best[col])
PY
}

# Waits (up to $1 tries of 0.1 s) for a channel's peak within a hertz-wide band.
spectrum_peaks_at() {
  local column=$1 hz=$2 within=$3 f level
  read -r f level < <(csv_peak "$E2E_DIR/spectre.csv" "$column")
  e2e_log "$column peaks at $f Hz, $level"
  python3 -c "import sys; sys.exit(0 if abs($f - $hz) <= $within else 1)" || e2e_fail "$column peaks at $f Hz, not $hz"
  LEVEL=$level
}

# Opens the spectrum window over the main window $WID and lets it gather a spectrum.
open_spectrum() {
  xdotool windowfocus --sync "$WID" key ctrl+f
  e2e_wait_window '^Spectre$' "spectrum window"
  SWID=$WIN
  e2e_log "spectrum window $SWID"
}

# Saves the table until it holds a spectrum (the first needs 16384 frames).
save_table() {
  local i
  for i in $(seq 10); do
    rm -f "$E2E_DIR/spectre.csv"
    save_spectrum "$E2E_DIR/spectre.csv" && return 0
    xdotool windowfocus --sync "$box" key Return
    sleep 1
  done
  e2e_fail "no spectrum to save"
}

x_start

# ---- a WAV file ---------------------------------------------------------------------
TONE=$E2E_DIR/tone.wav
sox -q -D -n -r 44100 -b 16 -c 1 -e signed-integer "$TONE" synth 5 sine 1000 vol 0.5
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
e2e_start_program TRAZAN_INPUT="file:$TONE"
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
x_click onoff
open_spectrum
save_table
spectrum_peaks_at "Voie A (dBFS)" 1000 3
python3 -c "import sys; sys.exit(0 if abs($LEVEL + 6.02) <= 1.5 else 1)" || e2e_fail "level $LEVEL, not -6 dBFS"
save_spectrum "$E2E_DIR/spectre.png"
[ "$(head -c 8 "$E2E_DIR/spectre.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || e2e_fail "not a PNG"
xdotool windowfocus --sync "$SWID" key Escape
gone() { ! x_window '^Spectre$' >/dev/null; }
e2e_retry 50 gone || e2e_fail "Escape left the spectrum window open"
x_close "$WID"
e2e_expect_exit 0
unset PULSE_SERVER

# ---- PulseAudio, both channels --------------------------------------------------------
pulse_start
pulse_tone 1000 250 0.5 0.5
e2e_start_program TRAZAN_INPUT=pulse
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
x_click 'ABselect(1)'
x_click onoff
open_spectrum
save_table
spectrum_peaks_at "Voie A (dBFS)" 1000 3
spectrum_peaks_at "Voie B (dBFS)" 250 3
x_close "$WID"
e2e_expect_exit 0
e2e_log passed
