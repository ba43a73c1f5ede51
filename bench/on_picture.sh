#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/on_picture.py on every input of one sound server (bench/sound_server.sh), or on
# the inputs that need none:
#   bench/on_picture.sh BUILD_DIR none|pulseaudio|pipewire [on_picture.py options]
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
    # The test's tone as a file: 1000 Hz left, 250 Hz right, at half scale.
    sox -q -D -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 10 sine 1000 sine 250 remix 1v0.5 2v0.5
    inputs="demo,file:$work/tone.wav=file" ;;
  pulseaudio)
    source "$HERE/sound_server.sh"
    bench_server_start pulseaudio
    inputs="pulse=PulseAudio native,alsa:pulse=PulseAudio via ALSA pulse plugin,default=default (PulseAudio)" ;;
  pipewire)
    source "$HERE/sound_server.sh"
    bench_server_start pipewire
    inputs="pipewire=PipeWire native,alsa:pipewire=PipeWire via its ALSA plugin,"
    inputs+="alsa:pulse=pipewire-pulse via ALSA pulse plugin,default=default (PipeWire)" ;;
  *)
    echo "on_picture.sh: no sound server $SERVER" >&2
    exit 2 ;;
esac
python3 "$HERE/on_picture.py" "$BUILD" "--inputs=$inputs" "$@"
