# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts that need a real PipeWire: a private server (pipewire,
# wireplumber, pipewire-pulse) on a private session bus, a null sink "scope" whose monitor
# is the default source, and everything torn down when the script exits. The private
# folders, the teardown, tones (pacat speaks to pipewire-pulse) and the program runners
# are pulse.sh's.
#
#   source "$(dirname "$0")/pipewire.sh"
#   pipewire_start              # server up, scope's monitor the default source
#   pipewire_alsa_default       # ALSA "default" is PipeWire's own plugin (not the pulse one)
#   pulse_tone 1000 250 0.9 0.9 # as in pulse.sh
#   pipewire_force_rate 44100   # the graph runs at that rate (0: as it pleases)
#   pipewire_remove_scope       # the null sink (and so its monitor) removed
#   pipewire_kill               # the PipeWire daemon killed, as a crash would
#
# E2E_PIPEWIRE_PID is the daemon's pid, E2E_PULSE_PID pipewire-pulse's (the server a
# PulseAudio client sees); PIPEWIRE_SERVER_PIDS all three programs'.

source "$(dirname "${BASH_SOURCE[0]}")/pulse.sh"

# The client libraries look here and nowhere else: nothing of a desktop's PipeWire leaks in.
export PIPEWIRE_RUNTIME_DIR=$XDG_RUNTIME_DIR
export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
unset PIPEWIRE_REMOTE PIPEWIRE_PROPS PIPEWIRE_DEBUG
E2E_LOGS+=("$E2E_DIR/pipewire.log" "$E2E_DIR/wireplumber.log" "$E2E_DIR/pipewire-pulse.log")

# The plugin's files, taken out of Debian's pipewire-alsa by the build (cmake/pipewire_alsa.cmake).
PIPEWIRE_ALSA_DIR=${TRAZAN_BUILD_DIR:-}/pipewire-alsa

PIPEWIRE_PID=

# Starts one of the server's programs and waits until the check succeeds.
pipewire_run() {
  local name=$1 check=$2 pid i
  "$name" </dev/null >"$E2E_DIR/$name.log" 2>&1 &
  pid=$!
  e2e_track "$pid"
  for i in $(seq 100); do
    if $check >/dev/null 2>&1; then
      PIPEWIRE_RUN_PID=$pid
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "$name did not start" >&2
  cat "$E2E_DIR/$name.log" >&2
  return 1
}

# Each check is bounded: a server half up must not hold the script.
pipewire_answers() { timeout 5 pw-cli info 0; }
# The session manager has registered its default-node metadata.
wireplumber_answers() { timeout 5 pw-metadata -n default 2>/dev/null | grep -q .; }
# Not before its socket is there: a client asked sooner makes the runtime folder, and
# pipewire-pulse, finding it made under its feet, gives up.
pulse_answers() { [ -S "$PULSE_RUNTIME_PATH/native" ] && timeout 5 pactl info; }

pipewire_start() {
  # A bus of the test's own: wireplumber and the server expect a session bus.
  dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
    3>"$E2E_DIR/bus" </dev/null >/dev/null 2>"$E2E_DIR/dbus.log" &
  e2e_track $!
  e2e_retry 100 test -s "$E2E_DIR/bus" || {
    cat "$E2E_DIR/dbus.log" >&2
    return 1
  }
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_DIR/bus")
  export DBUS_SESSION_BUS_ADDRESS

  pipewire_run pipewire pipewire_answers
  PIPEWIRE_PID=$PIPEWIRE_RUN_PID
  export E2E_PIPEWIRE_PID=$PIPEWIRE_PID
  pipewire_run wireplumber wireplumber_answers
  PIPEWIRE_SERVER_PIDS="$PIPEWIRE_PID $PIPEWIRE_RUN_PID"
  pipewire_run pipewire-pulse pulse_answers
  export E2E_PULSE_PID=$PIPEWIRE_RUN_PID
  PIPEWIRE_SERVER_PIDS+=" $PIPEWIRE_RUN_PID"

  SCOPE_MODULE=$(pactl load-module module-null-sink sink_name=scope channels=2 channel_map=front-left,front-right)
  local i
  for i in $(seq 100); do
    pactl set-default-source scope.monitor 2>/dev/null || true
    [ "$(pactl get-default-source 2>/dev/null)" = scope.monitor ] && break
    sleep 0.1
  done
  [ "$(pactl get-default-source)" = scope.monitor ] || {
    echo "scope.monitor did not become the default source" >&2
    return 1
  }
  e2e_log "pipewire $PIPEWIRE_PID up ($(pactl info | sed -n 's/^Server Name: //p')), default source scope.monitor"
}

# ALSA's "default" PCM becomes PipeWire's plugin, from a private asoundrc. Debian's
# pulse plugin claims "default" from a hook whenever a PulseAudio server answers, and
# pipewire-pulse does; a hook of our own runs after it.
pipewire_alsa_default() {
  [ -f "$PIPEWIRE_ALSA_DIR/pipewire.conf" ] || {
    echo "no $PIPEWIRE_ALSA_DIR/pipewire.conf: build the tests first (cmake/pipewire_alsa.cmake)" >&2
    return 1
  }
  mkdir -p "$XDG_CONFIG_HOME/alsa"
  printf '@hooks [ { func load files [ "%s" ] errors false } ]\n' "$PIPEWIRE_ALSA_DIR/pipewire.conf" \
    >"$XDG_CONFIG_HOME/alsa/asoundrc"
}

# The graph's rate, so that a stream at that rate is not resampled on its way.
pipewire_force_rate() {
  pw-metadata -n settings 0 clock.force-rate "$1" >/dev/null
  e2e_log "graph rate forced to $1"
}

pipewire_remove_scope() {
  pactl unload-module "$SCOPE_MODULE"
  e2e_log "null sink scope removed"
}

pipewire_kill() {
  [ -n "$PIPEWIRE_PID" ] || return 0
  kill -KILL "$PIPEWIRE_PID" 2>/dev/null || true
  wait "$PIPEWIRE_PID" 2>/dev/null || true
  e2e_log "pipewire $PIPEWIRE_PID killed"
  PIPEWIRE_PID=
  unset E2E_PIPEWIRE_PID
}
