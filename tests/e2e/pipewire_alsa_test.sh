#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The instrument's ALSA "default" being PipeWire's own plugin (as on a desktop where
# pipewire-alsa is installed), reading tones from a private PipeWire's null sink:
#   - 1 kHz left and 250 Hz right arrive in channels A and B, at 0.9 of full scale;
#   - 1 kHz at half of full scale reads "F=1000hz", "VM= 4.0v", "Vm= -4.0v";
#   - the stream was the plugin's (an "alsa" client of PipeWire), not the pulse plugin's.
source "$(dirname "$0")/pipewire.sh"

pipewire_start
pipewire_alsa_default

# Which client APIs record from the server, noted while the program runs.
record_apis() {
  while :; do
    pw-dump 2>/dev/null | python3 -c '
import json, sys
objs = json.JSONDecoder().raw_decode(sys.stdin.read())[0]  # later updates may follow it
clients = {o["id"]: o["info"]["props"] for o in objs if o.get("type", "").endswith(":Client")}
for o in objs:
    p = o.get("info", {}).get("props", {}) if o.get("type", "").endswith(":Node") else {}
    if p.get("media.class") == "Stream/Input/Audio":
        print(clients.get(p.get("client.id"), {}).get("client.api", "?"))
' >>"$E2E_DIR/apis"
    sleep 0.3
  done
}
record_apis &
e2e_track $!

pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB
e2e_gtest RealInput.StreamNamesItselfInTheServersListing
pulse_tone 1000.13 250 0.5 0.5
e2e_gtest RealInput.HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed

apis=$(sort -u "$E2E_DIR/apis" | tr '\n' ' ')
[ "$apis" = "alsa " ] || {
  e2e_log "FAIL: recorded through '$apis', not PipeWire's ALSA plugin alone"
  exit 1
}
e2e_log passed
