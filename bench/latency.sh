#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Completion-to-re-queue latency through the ALSA backend, reading a private PulseAudio
# server's null sink monitor while a tone plays into it (tests/e2e/pulse.sh).
#   bench/latency.sh BUILD_DIR [trazan_latency options]
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
source "$(dirname "$0")/../tests/e2e/pulse.sh"
pulse_start 2>/dev/null
pulse_tone 440 660 0.5 0.3 2>/dev/null
env -u TRAZAN_INPUT QT_QPA_PLATFORM=offscreen "$BUILD/bench/trazan_latency" --input=default "$@" 2>/dev/null
