#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/on_picture.py on every input of one sound server (bench/sound_server.sh), or on
# the inputs that need none:
#   bench/on_picture.sh BUILD_DIR none|pulseaudio|pipewire [on_picture.py options]
#
# The tone is 1037 Hz left and 257 Hz right rather than the routes' 1000 and 250: the
# servers move their streams in steps of 10 ms, 441 frames at 44.1 kHz, in which those
# two make whole or half cycles, so that a picture after a step could look exactly like
# the one before it and a change on the screen would go unseen.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SERVER=$2
shift 2
export TRAZAN_BUILD_DIR=$BUILD
HERE=$(dirname "$0")
case $SERVER in
  none)
    work=$(mktemp -d /tmp/trazan-bench-tone.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    # The same tone as a file, at half scale.
    sox -q -D -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 10 sine 1037 sine 257 remix 1v0.5 2v0.5
    inputs="demo,file:$work/tone.wav=file" ;;
  pulseaudio)
    source "$HERE/sound_server.sh"
    bench_server_start pulseaudio
    pulse_tone 1037 257 0.5 0.5 2>/dev/null
    inputs="pulse=PulseAudio native,alsa:pulse=PulseAudio via ALSA pulse plugin,default=default (PulseAudio)" ;;
  pipewire)
    source "$HERE/sound_server.sh"
    bench_server_start pipewire
    pulse_tone 1037 257 0.5 0.5 2>/dev/null
    inputs="pipewire=PipeWire native,alsa:pipewire=PipeWire via its ALSA plugin,"
    inputs+="alsa:pulse=pipewire-pulse via ALSA pulse plugin,default=default (PipeWire)" ;;
  *)
    echo "on_picture.sh: no sound server $SERVER" >&2
    exit 2 ;;
esac
python3 "$HERE/on_picture.py" "$BUILD" "--inputs=$inputs" "$@"
