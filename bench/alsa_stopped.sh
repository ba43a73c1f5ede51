#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU share of the program stopped on the ALSA backend, reading a private PulseAudio
# server's null sink monitor (tests/e2e/pulse.sh), from /proc/PID/stat over 20 s.
#   bench/alsa_stopped.sh BUILD_DIR   ->   "PROGRAM_PERCENT SERVER_PERCENT"
set -euo pipefail
BUILD=$(cd "$1" && pwd)
source "$(dirname "$0")/../tests/e2e/pulse.sh"
pulse_start 2>/dev/null
env -u TRAZAN_INPUT QT_QPA_PLATFORM=offscreen "$BUILD/trazan" >/dev/null 2>&1 &
PROGRAM=$!
e2e_track $PROGRAM
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep 2
p0=$(ticks $PROGRAM) s0=$(ticks "$PULSE_PID")
sleep 20
p1=$(ticks $PROGRAM) s1=$(ticks "$PULSE_PID")
hz=$(getconf CLK_TCK)
python3 -c "print(f'{100 * ($p1 - $p0) / $hz / 20:.2f} {100 * ($s1 - $s0) / $hz / 20:.2f}')"
