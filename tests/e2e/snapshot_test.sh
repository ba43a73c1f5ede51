#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --snapshot with no display at all (-platform offscreen), on a WAV file as the input:
#   - each format written: a PNG of the screen's size, an SVG of its lines, a CSV whose
#     samples read as the file's tones (1 kHz at half scale on A: 10 samples a period at
#     10 kHz, peaks of 4 V at 2 V per division, less the sampling's miss of the top);
#   - a folder that cannot hold the file, and an input that cannot be opened: status 1,
#     the reason on stderr, nothing left behind; an unknown extension: status 2;
#   - --trigger=single on a file with a burst in silence: saved at the shot, its edge at
#     the pre-trigger position; on silence alone: status 1, "aucun déclenchement".
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
HERE=$(dirname "$0")
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
out=$E2E_DIR/out err=$E2E_DIR/err
fail() {
  cat "$out" "$err" >&2 2>/dev/null || true
  e2e_fail "$*"
}
snapshot() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u TRAZAN_INPUT "$TRAZAN_BIN" -platform offscreen "$@" >"$out" 2>"$err" </dev/null ||
    status=$?
}

TONE=$E2E_DIR/tone.wav
sox -q -D -n -r 44100 -b 16 -c 2 -e signed-integer "$TONE" synth 5 sine 1000 sine 250 remix 1v0.5 2v0.25

for ext in png svg csv; do
  snapshot --input="file:$TONE" --snapshot="$E2E_DIR/shot.$ext" --after=0.5
  [ "$status" -eq 0 ] || fail "--snapshot=shot.$ext ended with $status"
  [ -s "$E2E_DIR/shot.$ext" ] || fail "no shot.$ext"
done
file "$E2E_DIR/shot.png" | grep -Eq 'PNG image data, [0-9]{3,} x [0-9]{3,}' || fail "shot.png: $(file "$E2E_DIR/shot.png")"
lines=$(python3 -c "
import sys, xml.etree.ElementTree as t
print(sum(1 for e in t.parse(sys.argv[1]).iter() if e.tag.endswith('polyline')))" "$E2E_DIR/shot.svg")
[ "$lines" -eq $((14 + 80)) ] || fail "shot.svg has $lines lines, not the graticule's 14 and channel A's 80"
read -r period vmax vmin rows < <(python3 "$HERE/csv_readouts.py" "$E2E_DIR/shot.csv" A)
e2e_log "shot.csv: channel A period $period samples, $vmin to $vmax V, $rows rows"
[ "$rows" -eq 81 ] || fail "shot.csv has $rows rows"
python3 -c "import sys; sys.exit(0 if abs($period - 10) < 0.2 and 3.7 < $vmax <= 4.01 and -4.01 <= $vmin < -3.7 else 1)" ||
  fail "shot.csv does not read as the file's tone"
grep -q '^# échantillons par seconde,10000' "$E2E_DIR/shot.csv" || fail "shot.csv does not give its rate"

snapshot --input="file:$TONE" --snapshot="$E2E_DIR/no-such-folder/shot.png" --after=0
[ "$status" -eq 1 ] || fail "an unwritable snapshot ended with $status"
grep -q "^trazan: --snapshot: cannot write $E2E_DIR/no-such-folder/shot.png: " "$err" || fail "no reason on stderr"

snapshot --input="file:$E2E_DIR/missing.wav" --snapshot="$E2E_DIR/none.png" --after=0
[ "$status" -eq 1 ] || fail "a missing input ended with $status"
grep -q 'missing.wav' "$err" || fail "the input's box is not on stderr"
[ ! -e "$E2E_DIR/none.png" ] || fail "a snapshot was written without an input"

snapshot --input="file:$TONE" --snapshot="$E2E_DIR/shot.jpg"
[ "$status" -eq 2 ] || fail "--snapshot=shot.jpg ended with $status"

# A single shot: 1 s of silence, 5 ms of 1 kHz at half scale, 1 s of silence, at the
# start rate; at " 0 Div" with the hysteresis the burst's second rise is the edge.
SILENCE=$E2E_DIR/silence.wav BURST=$E2E_DIR/burst.wav
sox -q -D -n -r 10000 -b 16 -c 1 -e signed-integer "$SILENCE" trim 0 1
sox -q -D -n -r 10000 -b 16 -c 1 -e signed-integer "$E2E_DIR/tone5ms.wav" synth 0.005 sine 1000 vol 0.5
sox -q -D "$SILENCE" "$E2E_DIR/tone5ms.wav" "$SILENCE" "$BURST"
snapshot --input="file:$BURST" --trigger=single --pretrigger=50 --snapshot="$E2E_DIR/single.csv" --after=5
[ "$status" -eq 0 ] || fail "--trigger=single on a burst ended with $status"
python3 - "$E2E_DIR/single.csv" <<'PY' || fail "single.csv does not hold the burst at the pre-trigger position"
import csv, sys
raw = [int(r[2]) for r in csv.reader(open(sys.argv[1], encoding="utf-8")) if r and r[0][0].isdigit()]
# 50 % of the 80 steps: the edge is point 40, the first at the level (1) after the hysteresis armed.
assert len(raw) == 81, len(raw)
assert raw[40] >= 1 and raw[39] < 1, raw[36:44]
assert max(raw) > 15000 and min(raw) < -15000, (max(raw), min(raw))
PY
snapshot --input="file:$SILENCE" --trigger=single --snapshot="$E2E_DIR/none.csv" --after=0.5
[ "$status" -eq 1 ] || fail "--trigger=single on silence ended with $status"
grep -q '^trazan: --snapshot: aucun déclenchement' "$err" || fail "no 'aucun déclenchement' on stderr"
[ ! -e "$E2E_DIR/none.csv" ] || fail "a snapshot was written without a trigger"
e2e_log passed
