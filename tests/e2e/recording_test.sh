#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+R on the real program, through its save dialog, recording a tone played into a
# private PulseAudio server:
#   - the title counts the seconds; closing the window ends the file: 16-bit stereo at
#     the time base's rate, whose channel A plays back through the file input with the
#     readouts of the live input (period and peaks, from --snapshot's CSV of each; the
#     peaks as far as each stream's sampling hits the top of the sine), and whose
#     channel B is the right side's tone at its own level;
#   - a recording killed with SIGKILL leaves a playable WAV of all but its last moments.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
HERE=$(dirname "$0")
REC=$E2E_DIR/rec.wav KILLED=$E2E_DIR/killed.wav

# Whether the wave-input layer hands delivered frames to its tap (not the tap's own file
# nor the recorder, which only read it).
pulse_start
pulse_tone 1000 250 0.5 0.25
x_start

# "PERIOD VMAX VMIN" of channel A in a snapshot of an input.
readouts() {
  local csv=$E2E_DIR/readouts.csv
  env -u TRAZAN_INPUT "$TRAZAN_BIN" -platform offscreen --input="$1" --snapshot="$csv" --after=1 \
    >>"$E2E_DIR/trazan.log" 2>&1 || e2e_fail "no snapshot of $1"
  python3 "$HERE/csv_readouts.py" "$csv" A | cut -d' ' -f1-3
}

e2e_record "$REC" 3 on TRAZAN_INPUT=pulse
x_close "$WID"
e2e_expect_exit 0
duration=$(soxi -D "$REC")
e2e_log "recorded $duration s at $(soxi -r "$REC") Hz, $(soxi -c "$REC") channels"
python3 -c "import sys; sys.exit(0 if float('$duration') >= 3 else 1)" || e2e_fail "the file holds $duration s"
[ "$(soxi -r "$REC")" = 10000 ] && [ "$(soxi -c "$REC")" = 2 ] && [ "$(soxi -b "$REC")" = 16 ] ||
  e2e_fail "not 16-bit stereo at the time base's rate"

read -r lp lmax lmin < <(readouts pulse)
read -r fp fmax fmin < <(readouts "file:$REC")
e2e_log "live: period $lp, $lmin to $lmax V; played back: period $fp, $fmin to $fmax V"
python3 -c "
import sys
live, back = [$lp, $lmax, $lmin], [$fp, $fmax, $fmin]
# 1 kHz at 10 kHz: a sample at most 18 degrees from the top, 5 % below it.
sys.exit(0 if abs(live[0] - back[0]) < 0.3 and all(abs(a - b) < 0.25 for a, b in zip(live[1:], back[1:])) else 1)" ||
  e2e_fail "the recording does not read as the live input"
# The right side: 250 Hz at a quarter of full scale, 0.25 of 32768 at its peaks.
right=$(sox "$REC" -n remix 2 stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
python3 -c "import sys; sys.exit(0 if abs(float('$right') - 0.25) < 0.02 else 1)" || e2e_fail "channel B peaks at $right"

e2e_record "$KILLED" 3 on TRAZAN_INPUT=pulse
kill -KILL "$TRAZAN_PID"
wait "$TRAZAN_PID" 2>/dev/null || true
killed=$(soxi -D "$KILLED") || e2e_fail "the killed recording does not play"
e2e_log "killed after 3 s: $killed s playable"
python3 -c "import sys; sys.exit(0 if float('$killed') >= 2 else 1)" || e2e_fail "only $killed s kept"
# Its statistics whole, then looked at: sox writes them line by line, and a grep -q at
# the end of its pipe would end at the first match and kill it before the last line.
stats=$(sox -q "$KILLED" -n stat 2>&1) && grep -q 'Maximum amplitude' <<<"$stats" ||
  e2e_fail "sox cannot read the killed recording"
e2e_log passed
