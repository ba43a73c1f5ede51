# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the bench's scripts that measure inside a private sound server: the server
# of tests/e2e (pulse.sh, pipewire.sh) started, torn down when the script exits, with the
# test's tone playing into its null sink.
#
#   bench_server_start pulseaudio|pipewire   # sets BENCH_SERVER_PIDS (every process of it)
#
# The tone plays throughout, as a card's input would be clocked and as other programs
# play on a desktop: with no stream asking for a latency PulseAudio's null sink sleeps
# up to two seconds, and on PipeWire the tone's client (pacat, 200 ms) asks the graph for
# the longest cycle, 2048 frames, which Trazan must leave as it is. On PipeWire, ALSA's
# "default" is PipeWire's own plugin.

bench_server_start() {
  local e2e
  e2e=$(dirname "${BASH_SOURCE[0]}")/../tests/e2e
  case $1 in
    pulseaudio)
      source "$e2e/pulse.sh"
      pulse_start 2>/dev/null
      BENCH_SERVER_PIDS=$PULSE_PID ;;
    pipewire)
      source "$e2e/pipewire.sh"
      pipewire_start 2>/dev/null
      pipewire_alsa_default
      BENCH_SERVER_PIDS=$PIPEWIRE_SERVER_PIDS ;;
    *)
      echo "no sound server $1" >&2
      return 2 ;;
  esac
  pulse_tone 1000 250 0.5 0.5 2>/dev/null
  sleep 1
}
