#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/environment.py inside a private PulseAudio with the test's tone playing, for xoscope:
#   bench/environment.sh BUILD_DIR [--quick]
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
export TRAZAN_BUILD_DIR=$BUILD
source "$(dirname "$0")/../tests/e2e/pulse.sh"
pulse_start 2>/dev/null
pulse_tone 1000 250 0.5 0.5 2>/dev/null
sleep 1
python3 "$(dirname "$0")/environment.py" "$BUILD" "$@"
