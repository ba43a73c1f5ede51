#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+R on the real program recording PipeWire's native input, the save dialog left open
# a second (long enough for a stream that nobody reads to rest): running or stopped, the
# file begins with the tone's own frames, never with a new stream's first graph cycle of
# silence.
source "$(dirname "$0")/pipewire.sh"
: "${TRAZAN_BIN:?the program to test}"

pipewire_start
pulse_tone 1000 250 0.5 0.25
x_start
export E2E_DIALOG_SECONDS=1

# Frames of silence the WAV file $1 begins with.
leading_zeros() {
  python3 - "$1" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1])
frames = struct.iter_unpack("<hh", w.readframes(w.getnframes()))
print(next((i for i, f in enumerate(frames) if f != (0, 0)), w.getnframes()))
PY
}

for on in on off; do
  wav=$E2E_DIR/rec-$on.wav
  e2e_record "$wav" 1 "$on" TRAZAN_INPUT=pipewire
  x_close "$WID"
  e2e_expect_exit 0
  zeros=$(leading_zeros "$wav")
  e2e_log "ON $on: $(soxi -s "$wav") frames at $(soxi -r "$wav") Hz, $zeros of silence first"
  # The tone's two sines meet at zero seldom, and never for long.
  [ "$zeros" -lt 3 ] || e2e_fail "with ON $on the recording begins with $zeros frames of silence"
done
e2e_log passed
