#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Faults of a real sound server while the instrument captures from it:
#   - the sink suspended for a moment, then resumed: capture goes on, nothing reported;
#   - suspended for good: the silent input is reported and the program ends;
#   - the window closed while running at 100 samples per second: the program ends;
#   - the server killed: the error box names the failing call and after OK the program
#     ends, in-process through ALSA (the text read) and as the real program on its
#     default input (the server natively) in a private X server.
source "$(dirname "$0")/pulse.sh"

pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.SuspendedAndResumedSourceCaptureGoesOn
e2e_gtest RealInput.SourceSuspendedForGoodIsReportedAndTheProgramEnds
e2e_gtest RealInput.ClosingWhileRunningAtTheSlowestRateEndsTheProgram
e2e_gtest RealInput.ServerKilledWhileCapturingIsReportedAndTheProgramEnds

# ---- the real program on its default input (PulseAudio, natively): the server dies -----

: "${TRAZAN_BIN:?the program to test}"
pulse_kill
pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_server_dies_under_program pulse_kill
e2e_log passed
