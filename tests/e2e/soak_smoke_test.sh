#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A short soak: the program of this build on the demo input under its own Xvfb, every
# control, box, drag, time base and dialog worked from outside by seeded random actions;
# it must stay alive, answer a click at the end, end through its close box with status 0
# and leave no sanitizer report, its leak check's included. `make soak` runs the same for
# ten minutes and judges memory too.
set -euo pipefail
exec python3 "${TRAZAN_SOURCE_DIR:?}/soak/soak.py" "${TRAZAN_BIN:?}" --seconds "${SOAK_SMOKE_SECONDS:-20}" --seed 1
