#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One sound route, measured by bench/routes.py inside the private server that route
# needs (tests/e2e/pulse.sh, tests/e2e/pipewire.sh), torn down afterwards:
#   bench/route.sh BUILD_DIR ROUTE [routes.py options: --xoscope --quick --bare]
#
#   pulse-alsa          PulseAudio through ALSA's pulse plugin (TRAZAN_INPUT=alsa:pulse)
#   pulse               PulseAudio, the native backend (TRAZAN_INPUT=pulse)
#   pipewire            PipeWire, the native backend (TRAZAN_INPUT=pipewire)
#   pipewire-alsa       PipeWire through its own ALSA plugin (TRAZAN_INPUT=alsa:pipewire)
#   pipewire-pulse-alsa ALSA's pulse plugin on pipewire-pulse (TRAZAN_INPUT=alsa:pulse)
#
# A tone plays into the server's null sink throughout, as a card's input would be
# clocked and as other programs play on a desktop: with no stream asking for a latency
# PulseAudio's null sink sleeps up to two seconds, and on PipeWire the tone's client
# (pacat, 200 ms) asks the graph for the longest cycle, 2048 frames, which Trazan must
# leave as it is. The server's figures include the tone's client, with and without
# Trazan alike. xoscope (--xoscope) reads ALSA "default": the pulse plugin on PulseAudio,
# PipeWire's own plugin on PipeWire.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROUTE=$2
shift 2
export TRAZAN_BUILD_DIR=$BUILD
E2E=$(dirname "$0")/../tests/e2e
case $ROUTE in
  pulse-alsa | pulse)
    source "$E2E/pulse.sh"
    pulse_start 2>/dev/null
    servers=$PULSE_PID
    input=$([ "$ROUTE" = pulse ] && echo pulse || echo alsa:pulse) ;;
  pipewire | pipewire-alsa | pipewire-pulse-alsa)
    source "$E2E/pipewire.sh"
    pipewire_start 2>/dev/null
    pipewire_alsa_default
    servers=$PIPEWIRE_SERVER_PIDS
    case $ROUTE in
      pipewire) input=pipewire ;;
      pipewire-alsa) input=alsa:pipewire ;;
      *) input=alsa:pulse ;;
    esac ;;
  *)
    echo "route.sh: no route $ROUTE" >&2
    exit 2 ;;
esac
pulse_tone 1000 250 0.5 0.5 2>/dev/null
sleep 1

python3 "$(dirname "$0")/routes.py" "$BUILD" --route="$ROUTE" --input="$input" --servers="$servers" "$@"
