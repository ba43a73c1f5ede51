#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native PulseAudio input (no ALSA in between) on a private server:
#   - "default" picks it when a PulseAudio server answers; tones arrive left in A and
#     right in B, and half of full scale reads on the labels;
#   - the server's first frames may come before the thread that started the stream has
#     the loop back (a preloaded library holds that thread until they have);
#   - the capability report names the source; the stream is listed as "Trazan", with
#     its icon and role;
#   - stopped, it leaves the server; ON takes it again;
#   - a ramp played into the sink at its rate arrives in unbroken buffers (the server
#     carries 16-bit samples at unity volume unchanged);
#   - memory that runs out inside the library's callback (the server frozen, the stall
#     named) is the input's failure, out of memory, in one error box;
#   - its source removed ("source retirée"), or the server killed, while capturing: one
#     error box, then the program ends (in-process, and the real program answered with
#     the keyboard);
#   - a source that does not exist, or a server that stopped answering, is named in the
#     start-up box.
source "$(dirname "$0")/pulse.sh"
export E2E_INPUT=pulse

pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB default
SLOW_WAITER=$TRAZAN_BUILD_DIR/tests/e2e/libtrazan_slow_waiter.so
[ -f "$SLOW_WAITER" ] || e2e_fail "no $SLOW_WAITER: build the tests first"
# A sanitized program is told not to mind a library preloaded before its runtime.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 LD_PRELOAD=$SLOW_WAITER \
  e2e_gtest RealInput.StreamNamesItselfInTheServersListing
E2E_SOURCE_DESCRIPTION=$(pactl list sources | sed -n '/^\tName: scope.monitor$/,/Description/ s/^\tDescription: //p')
export E2E_SOURCE_DESCRIPTION
e2e_native_input_cases "$PULSE_PID" pulse:no.such.source
pulse_ramp
e2e_gtest RealInput.RampArrivesInUnbrokenBuffers
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.SuspendedAndResumedSourceCaptureGoesOn
e2e_gtest RealInput.MemoryRunningOutInTheServersCallbackIsTheInputsFailure
e2e_gtest RealInput.SourceSuspendedForGoodIsReportedAndTheProgramEnds
e2e_gtest RealInput.SourceRemovedWhileCapturingIsReportedAndTheProgramEnds pulse:scope.monitor
pulse_kill
pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.ServerKilledWhileCapturingIsReportedAndTheProgramEnds
e2e_log passed
