#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --measure with no display at all (-platform offscreen), on WAV files made here from
# known samples at the start's 10 kS/s (played as they are, not resampled):
#   - every line's figures within the accuracy the README gives: a 1 kHz tone's
#     frequency and RMS, the phase and gain of B lagging A by 90° at half its amplitude,
#     a 25 % square's duty cycle and its edges' 10-90 % time; as CSV and as JSON;
#   - the input's calibration read from $XDG_CONFIG_HOME for that file and no other;
#   - an input that cannot be opened: status 1 and why; a reader that goes away: the
#     program ends rather than acquire on.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
export XDG_CONFIG_HOME=$E2E_DIR/config-home
out=$E2E_DIR/out err=$E2E_DIR/err
fail() {
  head -c 4000 "$out" >&2 2>/dev/null || true
  cat "$err" >&2 2>/dev/null || true
  e2e_fail "$*"
}
measure() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u TRAZAN_INPUT "$TRAZAN_BIN" -platform offscreen "$@" >"$out" 2>"$err" </dev/null ||
    status=$?
}

# Two seconds at 10 kS/s, a whole number of periods, so that the loop joins seamlessly.
python3 - "$E2E_DIR" <<'EOF'
import math, struct, sys, wave
def write(name, left, right):
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(10000)
        w.writeframes(b"".join(struct.pack("<hh", round(left(n)), round(right(n))) for n in range(20000)))
tone = lambda n, a, lag=0: a * 32767 * math.sin(2 * math.pi * 1000 * n / 10000 - lag)
write("tones.wav", lambda n: tone(n, 0.9), lambda n: tone(n, 0.45, math.pi / 2))
# 500 Hz, 25 % above the middle: rises over 2 samples, high, falls over 2, low.
def square(n):
    t = n % 20
    level = t / 2 if t < 2 else 1 if t < 5 else 1 - (t - 5) / 2 if t < 7 else 0
    return (level * 2 - 1) * 0.8 * 32767
write("square.wav", square, square)
EOF

# Each line's figures against what the file holds; prints how many lines there were.
check() {
  python3 - "$out" "$1" "$2" <<'EOF'
import csv, json, math, sys
# The figures wanted: a Python dict of [value, tolerance], written by this script.
path, form, want = sys.argv[1], sys.argv[2], eval(sys.argv[3])
def fail(why):
    print(why)
    sys.exit(1)
lines = open(path).read().splitlines()
rows = [json.loads(l) for l in lines] if form == "json" else list(csv.DictReader(lines))
if len(rows) < 3:
    fail(f"only {len(rows)} lines")
for n, r in enumerate(rows, 1):
    for key, (value, tolerance) in want.items():
        got = r[key]
        if got in ("", None) or abs(float(got) - value) > tolerance:
            fail(f"{key} = {got!r}, not {value} within {tolerance} (line {n})")
print(len(rows))
EOF
}

FULL=$(python3 -c "print(0.9 * 32767 / 32768 * 8)")  # 0.9 of full scale at 2 V/div, peak
RMS=$(python3 -c "import math; print($FULL / math.sqrt(2))")
measure --input="file:$E2E_DIR/tones.wav" --measure=freq,rms,phase,gain --for=1.5
[ "$status" -eq 0 ] || fail "--measure ended with $status"
[ "$(head -n 1 "$out")" = "t_s,A_freq_Hz,A_rms_V,B_freq_Hz,B_rms_V,BA_phase_deg,BA_gain_dB" ] ||
  fail "header: $(head -n 1 "$out")"
lines=$(check csv "{\"A_freq_Hz\": [1000, 0.5], \"A_rms_V\": [$RMS, $RMS * 0.001], \"BA_phase_deg\": [90, 1],
                     \"BA_gain_dB\": [-6.0206, 0.05]}") || fail "tones.wav: $lines"
e2e_log "tones.wav: $lines lines within the accuracy"

measure --input="file:$E2E_DIR/square.wav" --measure=duty,rise,fall --every=0.2 --for=1.5 --measure-format=json
[ "$status" -eq 0 ] || fail "--measure-format=json ended with $status"
lines=$(check json '{"A_duty_pct": [25, 0.5], "A_rise_s": [0.00016, 0.0001], "A_fall_s": [0.00016, 0.0001],
                     "B_duty_pct": [25, 0.5]}') || fail "square.wav: $lines"
# A line per --every, not per picture (a picture is 20 ms): about 7 in 1.5 s.
[ "$lines" -le 9 ] || fail "--every=0.2 gave $lines lines in 1.5 s"
e2e_log "square.wav: $lines JSON lines within the accuracy"

# Calibrated: 1 V at full scale on channel A of this file, and of no other.
mkdir -p "$XDG_CONFIG_HOME/trazan"
printf 'trazan-calibration 1\ninput file:%s\nA full-scale 1\n' "$(realpath "$E2E_DIR/tones.wav")" \
  >"$XDG_CONFIG_HOME/trazan/calibration.conf"
cp "$E2E_DIR/tones.wav" "$E2E_DIR/other.wav"
CAL=$(python3 -c "print($RMS / 8)")
measure --input="file:$E2E_DIR/tones.wav" --measure=rms --for=1
[ "$status" -eq 0 ] || fail "calibrated --measure ended with $status"
lines=$(check csv "{\"A_rms_V\": [$CAL, $CAL * 0.001], \"B_rms_V\": [$RMS / 2, $RMS * 0.001]}") ||
  fail "calibrated: $lines"
measure --input="file:$E2E_DIR/other.wav" --measure=rms --for=1
lines=$(check csv "{\"A_rms_V\": [$RMS, $RMS * 0.001]}") || fail "another input read calibrated: $lines"
e2e_log "the calibration applies to its input alone"

measure --input="file:$E2E_DIR/missing.wav" --measure --for=1
[ "$status" -eq 1 ] || fail "a missing input ended with $status"
grep -q 'missing.wav' "$err" || fail "the input's box is not on stderr"

# A reader that stops reading: the program ends (by the broken pipe, or status 1 where
# that signal is ignored) rather than acquire on for the day it was asked.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u TRAZAN_INPUT "$TRAZAN_BIN" -platform offscreen --input="file:$E2E_DIR/tones.wav" \
  --measure --for=86400 2>"$err" </dev/null | head -n 2 >"$out" || status=$?
[ "$status" -eq 141 ] || [ "$status" -eq 1 ] || fail "with its reader gone the program ended with $status"
[ "$(wc -l <"$out")" -eq 2 ] || fail "no lines before the reader went"
e2e_log passed
