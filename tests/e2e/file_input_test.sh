#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A WAV file as the sound input (TRAZAN_INPUT=file:CHEMIN), with no sound server:
#   - a mono 1 kHz tone recorded at 44.1 kHz reads "F=1000hz" on both channels at the
#     start rate of 10 kHz (in-process, where the labels can be read), and the real
#     program draws it with a period of 10 samples;
#   - a 50 Hz tone at "100ms", filtered flat, is flat from the first picture on;
#   - the file cut short: the start-up box gives the reason, and after OK the program
#     ends (in-process, where the box's text can be read, and as the real program);
#     cut while it plays, the same reason at once, as an input that stopped (in-process).
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
SHOTS_PY="$(dirname "$0")/demo_screen.py"
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket

fail() {
  cat "$E2E_DIR/trazan.log" >&2 2>/dev/null || true
  e2e_log "FAIL: $*"
  exit 1
}

TONE=$E2E_DIR/tone.wav
CUT=$E2E_DIR/cut.wav
# No dither, so the file is the same tone every time.
sox -q -D -n -r 44100 -b 16 -c 1 -e signed-integer "$TONE" synth 5 sine 1000 vol 0.5
head -c 200000 "$TONE" >"$CUT"

export E2E_WAV=$TONE
e2e_gtest FileInput.MonoToneReadsItsFrequencyOnBothChannels
export E2E_WAV=$E2E_DIR/fifty.wav
sox -q -D -n -r 44100 -b 16 -c 1 -e signed-integer "$E2E_WAV" synth 5 sine 50 vol 0.5
e2e_gtest FileInput.ToneFilteredFlatAtTheSlowestTimeBaseIsFlatFromTheFirstPicture
export E2E_WAV=$CUT
e2e_gtest FileInput.CutFileIsReportedWithItsReasonAndTheProgramEnds
export E2E_WAV=$E2E_DIR/playing.wav
cp "$TONE" "$E2E_WAV"
e2e_gtest FileInput.FileCutWhileItPlaysIsReportedAtOnce
unset E2E_WAV

# ---- the real program on the tone ----------------------------------------------------

x_start
e2e_start_program TRAZAN_INPUT="file:$TONE"
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
shot() { import -window root -depth 8 "ppm:$E2E_DIR/$1.ppm"; }
shot start
read -r EX EY EW EH < <(python3 "$SHOTS_PY" ecran "$E2E_DIR/start.ppm")
x_click onoff
# 1 kHz at 10000 samples per second: 10 samples a period, 10 drawing units a sample
# on the 800-unit-wide screen.
want=$(python3 -c "print(100 * $EW / 800)")
drawn() {
  shot running
  [ "$(python3 "$SHOTS_PY" trace "$E2E_DIR/running.ppm" "$EX" "$EY" "$EW" "$EH")" -gt 200 ] || return 1
  read -r got crossings < <(python3 "$SHOTS_PY" period "$E2E_DIR/running.ppm" "$EX" "$EY" "$EW" "$EH")
  python3 -c "import sys; sys.exit(0 if abs($got - $want) <= $want / 10 else 1)"
}
e2e_retry 100 drawn || fail "the trace's period is ${got:-none} pixels, not $want"
e2e_log "the tone is drawn with a period of $got pixels ($want wanted)"
x_close "$WID"  # its close box
e2e_expect_exit 0

# ---- the real program on the cut file -------------------------------------------------

e2e_start_program TRAZAN_INPUT="file:$CUT"
e2e_wait_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' "error box for the cut file"
BOX=$WIN
e2e_log "error box $BOX shown"
if x_window '^Trazan$' >/dev/null; then fail "the main window is shown"; fi
e2e_answer_error_box "$BOX"
e2e_log passed
