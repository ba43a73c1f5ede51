#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound server's library cannot make its context (a preloaded library makes
# pa_context_new_with_proplist and pw_context_new return nothing), with the server
# running: the start-up box names the server and its library, as for a server that
# cannot be reached, and after OK the program ends with status 1, for PulseAudio and
# for PipeWire:
#   - in-process, where the box's text can be read;
#   - the real program in a private X server, answered with the keyboard.
source "$(dirname "$0")/pipewire.sh"
: "${TRAZAN_BIN:?the program to test}"
SHIM=$TRAZAN_BUILD_DIR/tests/e2e/libtrazan_no_context.so
[ -f "$SHIM" ] || e2e_fail "no $SHIM: build the tests first"
# A sanitized program is told not to mind a library preloaded before its runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

pipewire_start
x_start
for input in pulse pipewire; do
  LD_PRELOAD=$SHIM e2e_gtest RealInput.LibraryWithoutAContextIsNamedInTheStartUpBox "$input"
  e2e_start_program LD_PRELOAD="$SHIM" TRAZAN_INPUT="$input"
  e2e_wait_window '^Probl.+me Mat.+rielle : waveInGetDevCaps$' "error box on $input"
  e2e_answer_error_box "$WIN"
  e2e_log "$input: box shown, ended with status 1"
done
e2e_log passed
