#!/usr/bin/env bash
# Prints the capture path's figures; judges nothing (not a test):
#   - buffer completion delay through a private PulseAudio server's null sink;
#   - passes per second on the demo input.
# Usage: TRAZAN_BUILD_DIR=build tests/e2e/measure_input.sh [buffers] [seconds]
source "$(dirname "$0")/pulse.sh"
MEASURE=${TRAZAN_BUILD_DIR:?}/tests/e2e/trazan_measure
pulse_start
pulse_tone 1000 250 0.9 0.9
env -u TRAZAN_INPUT "$MEASURE" latency "${1:-1000}"
"$MEASURE" passes "${2:-5}"
