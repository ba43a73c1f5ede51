#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native PipeWire input (no ALSA, no pulse protocol in between) on a private server:
#   - "default" picks it when a PipeWire server answers; tones arrive left in A and
#     right in B, and half of full scale reads on the labels;
#   - the capability report names the source (the null sink's monitor); the stream is
#     listed as "Trazan", with its icon, role and description;
#   - stopped, it leaves the graph; ON takes it again;
#   - a sink named as the target ("pipewire:scope") is recorded from its monitor;
#   - a ramp played into the sink at the graph's rate arrives in unbroken buffers (the
#     graph runs in 32-bit floats, which carry 16-bit samples unchanged; at another
#     rate than the graph's it would be resampled);
#   - memory that runs out inside the library's callback (the daemon frozen, the stall
#     named) is the input's failure, out of memory, in one error box;
#   - its node removed while capturing: "source retirée"; a link the session manager
#     refuses (another stream holds the node for itself): said as a refusal; the
#     PipeWire daemon killed under the real program, answered with the keyboard: one
#     error box, then the program ends;
#   - a target that does not exist, or a server that stopped answering, is named in the
#     start-up box.
source "$(dirname "$0")/pipewire.sh"
export E2E_INPUT=pipewire

pipewire_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB default
scope=$(pw-dump | python3 -c '
import json, sys
for o in json.JSONDecoder().raw_decode(sys.stdin.read())[0]:
    p = o.get("info", {}).get("props", {}) if o.get("type", "").endswith(":Node") else {}
    if p.get("node.name") == "scope":
        print(p["node.description"])')
export E2E_SOURCE_DESCRIPTION="Moniteur de $scope"
e2e_native_input_cases "$PIPEWIRE_PID" pipewire:no.such.node
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB pipewire:scope
e2e_gtest RealInput.MemoryRunningOutInTheServersCallbackIsTheInputsFailure
pipewire_force_rate 44100
pulse_ramp
e2e_gtest RealInput.RampArrivesInUnbrokenBuffers
pipewire_force_rate 0
pulse_stop_tone
# Held for itself by a stream that links first, the node is refused to any other.
serial=$(pw-dump | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    p = o.get("info", {}).get("props", {}) if o.get("type", "").endswith(":Node") else {}
    if p.get("node.name") == "scope":
        print(p["object.serial"])')
pw-record -P '{ node.exclusive=true }' --target "$serial" "$E2E_DIR/held.wav" 2>"$E2E_DIR/pw-record.log" &
HOLDER=$!
e2e_track "$HOLDER"
held() { pw-link -l | grep -q 'pw-record:input_FL'; }
e2e_retry 100 held || e2e_fail "pw-record did not link to scope"
e2e_gtest RealInput.LinkRefusedBySessionManagerIsNamedSo pipewire:scope
kill "$HOLDER"
wait "$HOLDER" 2>/dev/null || true
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.SourceRemovedWhileCapturingIsReportedAndTheProgramEnds pipewire:scope
SCOPE_MODULE=$(pactl load-module module-null-sink sink_name=scope channels=2 channel_map=front-left,front-right)
default_is_scope() { pactl set-default-source scope.monitor && [ "$(pactl get-default-source)" = scope.monitor ]; }
e2e_retry 100 default_is_scope
pulse_tone 1000 250 0.9 0.9
# The real program, on its default input, when the daemon dies under it.
e2e_server_dies_under_program pipewire_kill
e2e_log passed
