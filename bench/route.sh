#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One sound route, measured by bench/routes.py inside the private server that route
# needs (tests/e2e/pulse.sh, tests/e2e/pipewire.sh), torn down afterwards:
#   bench/route.sh BUILD_DIR ROUTE [routes.py options]
#
#   demo                the built-in generator, no server
#   pulse-alsa          PulseAudio through ALSA's pulse plugin (TRAZAN_INPUT=alsa:pulse)
#   pulse               PulseAudio, the native backend (TRAZAN_INPUT=pulse)
#   pipewire            PipeWire, the native backend (TRAZAN_INPUT=pipewire)
#   pipewire-alsa       PipeWire through its own ALSA plugin (TRAZAN_INPUT=alsa:pipewire)
#   pipewire-pulse-alsa ALSA's pulse plugin on pipewire-pulse (TRAZAN_INPUT=alsa:pulse)
#   xoscope             Debian's xoscope on PulseAudio through ALSA "default" (the peer)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROUTE=$2
shift 2
export TRAZAN_BUILD_DIR=$BUILD
E2E=$(dirname "$0")/../tests/e2e
case $ROUTE in
  demo)
    source "$E2E/pulse.sh"
    input=demo servers= ;;
  pulse-alsa | pulse | xoscope)
    source "$E2E/pulse.sh"
    pulse_start 2>/dev/null
    # A tone keeps the null sink clocked as a card would be: with no stream asking for a
    # latency it sleeps up to two seconds, and a stream made after a rest waits for that.
    # The server's figures then include the tone's client, with and without Trazan alike.
    pulse_tone 1000 250 0.5 0.5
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
peer=()
[ "$ROUTE" != xoscope ] || peer=(--peer=xoscope)
python3 "$(dirname "$0")/routes.py" "$BUILD" --input="$input" --servers="$servers" "${peer[@]}" "$@"
