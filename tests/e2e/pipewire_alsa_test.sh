#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The instrument's ALSA "default" being PipeWire's own plugin (as on a desktop where
# pipewire-alsa is installed), reading tones from a private PipeWire's null sink:
#   - 1 kHz left and 250 Hz right arrive in channels A and B, at 0.9 of full scale;
#   - 1 kHz at half of full scale reads "F=1000hz", "VM= 4.0v", "Vm= -4.0v";
#   - a ramp played at the graph's rate arrives in unbroken buffers;
#   - the stream was the plugin's (an "alsa" client of PipeWire), not the pulse plugin's,
#     and asked the graph for no cycle shorter than its longest (2048 frames at 48 kHz),
#     so that it never shortens the cycle the other programs asked for;
#   - the PipeWire daemon killed while capturing: the error box, then the program ends.
source "$(dirname "$0")/pipewire.sh"

pipewire_start
pipewire_alsa_default

# Every change of the server's objects, from now on: streams that come and go between
# two looks are seen too.
pw-dump --monitor --no-colors >"$E2E_DIR/objects.json" 2>/dev/null &
e2e_track $!
e2e_retry 100 test -s "$E2E_DIR/objects.json"

# The client API of every recording stream that appeared, or (with "latency") the cycle
# it asked for, in frames at 48 kHz.
recording_streams() {
  python3 -c '
import json, sys
text, at, clients = open(sys.argv[1]).read(), 0, {}
decoder = json.JSONDecoder()
while True:
    while at < len(text) and text[at].isspace():
        at += 1
    if at >= len(text):
        break
    try:
        objs, at = decoder.raw_decode(text, at)
    except ValueError:
        break  # a document cut off by the end of the monitor
    for o in objs:
        props = (o.get("info") or {}).get("props", {})
        if o.get("type", "").endswith(":Client"):
            clients[o["id"]] = props
        elif props.get("media.class") == "Stream/Input/Audio":
            if sys.argv[2] == "latency":
                frames, _, rate = props.get("node.latency", "0/1").partition("/")
                print(int(frames) * 48000 // int(rate or 1))
            else:
                print(clients.get(props.get("client.id"), {}).get("client.api", "?"))
' "$E2E_DIR/objects.json" "$1" | sort -u | tr '\n' ' '
}

# pipewire-pulse may skip a few ms of a stream just begun: the cases read a tone settled.
pulse_tone 1000 250 0.9 0.9
sleep 1
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB
e2e_gtest RealInput.StreamNamesItselfInTheServersListing
pulse_tone 1000.13 250 0.5 0.5
sleep 1
e2e_gtest RealInput.HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed
pipewire_force_rate 44100
pulse_ramp
e2e_gtest RealInput.RampArrivesInUnbrokenBuffers
pipewire_force_rate 0

apis=$(recording_streams api)
[ "$apis" = "alsa " ] || {
  e2e_log "FAIL: recorded through '$apis', not PipeWire's ALSA plugin alone"
  exit 1
}
for cycle in $(recording_streams latency); do
  [ "$cycle" -ge 2047 ] || e2e_fail "a stream asked the graph for a cycle of $cycle frames (at 48 kHz), under 2048"
done
e2e_log "cycles asked for: $(recording_streams latency)"

pulse_tone 1000 250 0.9 0.9
# The case kills the server it is given; here that is the daemon the plugin talks to.
E2E_PULSE_PID=$E2E_PIPEWIRE_PID e2e_gtest RealInput.ServerKilledWhileCapturingIsReportedAndTheProgramEnds
e2e_log passed
