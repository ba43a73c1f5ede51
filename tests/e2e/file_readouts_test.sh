#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 1 kHz tone in a WAV file recorded at 10 kHz (with 250 Hz on the right), read at
# every tick of the labels' timer for twenty seconds at each of three time bases:
# "F=1000hz" at "1  ms" (10 samples a period, the file's own rate) and at "0.5ms";
# at "0.2ms" (44.1 samples a period at 44.1 kHz) "F=1002hz", or "F=980hz" when the
# sampling puts 45 samples between two edges. The trigger tests samples two apart, so
# a rising edge has two crossings side by side; a buffer that begins between them
# measures from the second, one sample short ("F=1111hz", "F=1053hz", "F=1026hz"),
# and only such a buffer. A buffer that joined frames from both sides of a gap reads
# what no clean buffer can ("F=909hz" at "1  ms").
source "$(dirname "$0")/pulse.sh"
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket

TONE=$E2E_DIR/t.wav
sox -q -D -n -r 10000 -c 2 -b 16 "$TONE" synth 30 sine 1000 sine 250 vol 0.5
export E2E_WAV=$TONE E2E_SECONDS=20
readouts() {  # row, readouts, readouts of a buffer begun at an edge
  E2E_TIME_BASE=$1 E2E_READOUT=$2 E2E_EDGE_READOUT=$3 e2e_gtest FileInput.ToneReadsItsFrequencyAtEveryReadout
}
readouts 2 F=1000hz F=1111hz
readouts 1 F=1000hz F=1053hz
readouts 0 F=1002hz,F=980hz F=1026hz
e2e_log passed
