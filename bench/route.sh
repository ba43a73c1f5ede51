#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One sound route, measured by bench/routes.py inside the private server that route
# needs (bench/sound_server.sh), torn down afterwards:
#   bench/route.sh BUILD_DIR ROUTE [routes.py options: --xoscope --quick --bare]
#
#   pulse-alsa          PulseAudio through ALSA's pulse plugin (TRAZAN_INPUT=alsa:pulse)
#   pulse               PulseAudio, the native backend (TRAZAN_INPUT=pulse)
#   pipewire            PipeWire, the native backend (TRAZAN_INPUT=pipewire)
#   pipewire-alsa       PipeWire through its own ALSA plugin (TRAZAN_INPUT=alsa:pipewire)
#   pipewire-pulse-alsa ALSA's pulse plugin on pipewire-pulse (TRAZAN_INPUT=alsa:pulse)
#
# The server's figures include the tone's client, with and without Trazan alike.
# xoscope (--xoscope) reads ALSA "default": the pulse plugin on PulseAudio, PipeWire's own
# plugin on PipeWire.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROUTE=$2
shift 2
export TRAZAN_BUILD_DIR=$BUILD
source "$(dirname "$0")/sound_server.sh"
case $ROUTE in
  pulse-alsa | pulse)
    bench_server_start pulseaudio
    input=$([ "$ROUTE" = pulse ] && echo pulse || echo alsa:pulse) ;;
  pipewire | pipewire-alsa | pipewire-pulse-alsa)
    bench_server_start pipewire
    case $ROUTE in
      pipewire) input=pipewire ;;
      pipewire-alsa) input=alsa:pipewire ;;
      *) input=alsa:pulse ;;
    esac ;;
  *)
    echo "route.sh: no route $ROUTE" >&2
    exit 2 ;;
esac

python3 "$(dirname "$0")/routes.py" "$BUILD" --route="$ROUTE" --input="$input" --servers="$BENCH_SERVER_PIDS" "$@"
