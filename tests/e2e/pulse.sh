# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts that need real sound: a private PulseAudio server
# whose null sink "scope" is the default source's origin (its monitor), tones played
# into it, and everything torn down when the script exits.
#
#   source "$(dirname "$0")/pulse.sh"
#   pulse_start                 # server up, scope.monitor the default source
#   pulse_tone 1000 250 0.9 0.9 # left Hz, right Hz, left and right amplitude (0..1)
#   pulse_ramp                  # a ramp instead (frame n carries n: ../support/ramp.py)
#   pulse_stop_tone; pulse_kill # tone off; server killed (as a crash would)
#   e2e_gtest FILTER [INPUT]    # one case of the in-process program on INPUT (default
#                               # $E2E_INPUT, else alsa:default), which must pass
#   x_start [SCREEN]; x_window REGEX  # a private X server (SCREEN as 1920x1080x24); the
#                               # id of a window shown by title
#   x_close WINDOW              # asks the window to close, as its close box does
#   e2e_start_program [VAR=value...]  # the real program in that X server: TRAZAN_PID
#   e2e_wait_window REGEX WHAT  # waits for a window shown by title: WIN
#   x_click CONTROL             # clicks a control of the main window $WID
#   x_save_as REGEX PATH        # PATH typed into the save dialog shown by that title, accepted
#   e2e_start_listening [ARG...]  # the real program with --listen=0 and ARGs: TRAZAN_PID,
#                               # its main window WID, its command socket's SCPI_PORT
#   e2e_expect_exit STATUS      # the program ends, with that status
#   e2e_record WAV SECONDS on|off [VAR=value...]  # the real program (ON clicked or not)
#                               # recording into WAV through Ctrl+R's dialog until the
#                               # title has counted SECONDS: WID, TRAZAN_PID
#   e2e_server_dies_under_program KILL  # the real program on its default input, ON
#                               # clicked, then KILL run: one error box, ended after OK
#
# Every process started here is ended by the EXIT trap, by its own pid.

set -euo pipefail

# Window titles are matched with their accents ("Capacitée materielle"): the X tools read
# them as UTF-8 whatever locale the caller had (C.UTF-8 is built into Debian's C library).
export LC_ALL=C.UTF-8

E2E_DIR=$(mktemp -d /tmp/trazan-e2e.XXXXXX)
chmod 700 "$E2E_DIR"
export XDG_RUNTIME_DIR=$E2E_DIR/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The server and its clients agree on these; nothing of the user's desktop leaks in.
export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
export PULSE_STATE_PATH=$E2E_DIR/state
export PULSE_CONFIG_PATH=$E2E_DIR/config
export HOME=$E2E_DIR/home
mkdir -p "$PULSE_STATE_PATH" "$PULSE_CONFIG_PATH" "$HOME"
# A client must never start a server of its own: the tests decide when one runs.
printf 'autospawn = no\n' >"$PULSE_CONFIG_PATH/client.conf"
export PULSE_CLIENTCONFIG=$PULSE_CONFIG_PATH/client.conf
unset PULSE_SERVER

PULSE_PID=
TONE_PID=
E2E_PIDS=()
# The servers' logs and the program's output, shown when a script fails.
E2E_LOGS=("$E2E_DIR/pulse.log" "$E2E_DIR/trazan.log")

e2e_log() { printf '[%s] %s\n' "$(date +%T.%3N)" "$*" >&2; }
# Ends the script as failed; the teardown shows the logs.
e2e_fail() {
  e2e_log "FAIL: $*"
  exit 1
}

e2e_cleanup() {
  local status=$?
  set +e
  for pid in "${E2E_PIDS[@]}" $TONE_PID $PULSE_PID; do
    kill "$pid" 2>/dev/null
    kill -CONT "$pid" 2>/dev/null  # a stopped process ends only once continued
  done
  for pid in "${E2E_PIDS[@]}" $TONE_PID $PULSE_PID; do
    wait "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    for log in "${E2E_LOGS[@]}"; do
      [ -s "$log" ] || continue
      echo "--- $(basename "$log" .log) log (tail) ---" >&2
      tail -n 30 "$log" >&2
    done
  fi
  # A script may keep what tells why it failed (screenshots) before the folder goes.
  if [ "$status" -ne 0 ] && declare -F e2e_on_failure >/dev/null; then e2e_on_failure; fi
  rm -rf "$E2E_DIR"
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# Remembers a background process for the teardown.
e2e_track() { E2E_PIDS+=("$1"); }

pulse_start() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$E2E_DIR/pulse.log" --log-level=info \
    -L module-native-protocol-unix \
    -L "module-null-sink sink_name=scope rate=44100 channels=2" \
    -L module-always-sink </dev/null >/dev/null 2>&1 &
  PULSE_PID=$!
  export E2E_PULSE_PID=$PULSE_PID
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$PULSE_PID" 2>/dev/null; then
      echo "pulseaudio did not start" >&2
      cat "$E2E_DIR/pulse.log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  pactl info >/dev/null
  pactl set-default-source scope.monitor
  e2e_log "pulseaudio $PULSE_PID up, default source $(pactl get-default-source)"
}

# Kills the server the way a crash does: no goodbye to its clients.
pulse_kill() {
  [ -n "$PULSE_PID" ] || return 0
  kill -KILL "$PULSE_PID" 2>/dev/null || true
  wait "$PULSE_PID" 2>/dev/null || true
  e2e_log "pulseaudio $PULSE_PID killed"
  PULSE_PID=
  unset E2E_PULSE_PID
}

# Plays a stereo sine (left Hz, right Hz, left and right amplitude as a fraction of full
# scale) into the null sink until pulse_stop_tone or the end of the script.
pulse_tone() {
  local left=$1 right=$2 la=${3:-0.9} ra=${4:-0.9}
  pulse_stop_tone
  # sox's synth amplitude is a fraction of full scale; remix puts each channel's sine
  # on its own side. No dither, so a half-scale tone peaks at half scale. The server
  # holds 200 ms of it, so that a busy machine never lets the tone break off.
  sox -q -D -n -r 44100 -b 16 -c 2 -e signed-integer -t raw - \
    synth 3600 sine "$left" sine "$right" remix 1v"$la" 2v"$ra" 2>"$E2E_DIR/sox.log" |
    pacat -d scope --raw --format=s16le --rate=44100 --channels=2 --latency-msec=200 \
      2>"$E2E_DIR/pacat.log" &
  TONE_PID=$!
  e2e_log "tone $left Hz x $la / $right Hz x $ra"
}

# Plays the ramp of ramp.py into the null sink at 44.1 kHz and unity volume until
# pulse_stop_tone or the end of the script.
pulse_ramp() {
  pulse_stop_tone
  python3 "$E2E_SUPPORT/ramp.py" |
    pacat -d scope --raw --format=s16le --rate=44100 --channels=2 --latency-msec=200 2>"$E2E_DIR/pacat.log" &
  TONE_PID=$!
  e2e_log "ramp"
}

pulse_stop_tone() {
  [ -n "$TONE_PID" ] || return 0
  # $! is pacat, the pipeline's last command; sox then ends on its next write.
  kill "$TONE_PID" 2>/dev/null || true
  wait "$TONE_PID" 2>/dev/null || true
  TONE_PID=
}

# The in-process program (sound_input_e2e.cpp) on an input: exactly one case, which must
# say it passed.
E2E_PROGRAM=${TRAZAN_BUILD_DIR:-}/tests/e2e/trazan_e2e
e2e_gtest() {
  local filter=$1 input=${2:-${E2E_INPUT:-alsa:default}} out=$E2E_DIR/gtest.out status=0
  e2e_log "running $filter on $input"
  TRAZAN_INPUT=$input QT_QPA_PLATFORM=offscreen "$E2E_PROGRAM" --gtest_filter="$filter" >"$out" 2>&1 || status=$?
  cat "$out" >&2
  [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \] 1 test\.' "$out" || {
    e2e_log "FAIL: $filter (status $status)"
    return 1
  }
}

# The cases a native input passes alike on its server (pid $1); $2 is an input that
# names nothing there. The tone is left playing.
e2e_native_input_cases() {
  local pid=$1 unknown=$2 wedged=0
  e2e_gtest RealInput.CapabilitiesNameTheSourceRecordedFrom default
  e2e_gtest RealInput.StreamNamesItselfInTheServersListing
  e2e_gtest RealInput.StoppedInstrumentReleasesItsStreamAndOnTakesItAgain
  e2e_gtest RealInput.UnknownSourceIsNamedInTheStartUpBox "$unknown"
  pulse_tone 1000.13 250 0.5 0.5
  e2e_gtest RealInput.HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed
  # Frozen, not gone: it takes connections and never answers. It must go on again
  # before anything else, the teardown included, asks it to end.
  kill -STOP "$pid"
  e2e_gtest RealInput.WedgedServerIsNamedInTheStartUpBoxWithinSeconds || wedged=$?
  kill -CONT "$pid"
  [ "$wedged" -eq 0 ]
}

# Repeats a command every 0.1 s until it succeeds, at most $1 times.
e2e_retry() {
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

E2E_SUPPORT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)

x_start() {
  bash "$E2E_SUPPORT/x_server.sh" 3 "${1:-}" 3>"$E2E_DIR/display" 2>"$E2E_DIR/xvfb.log" &
  e2e_track $!
  e2e_retry 100 test -s "$E2E_DIR/display" || {
    cat "$E2E_DIR/xvfb.log" >&2
    return 1
  }
  export DISPLAY=":$(cat "$E2E_DIR/display")"
}

# Prints the id of the visible window whose title matches the regex.
x_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && echo "$id"
}

x_close() { python3 "$E2E_SUPPORT/x_close.py" "$1"; }

# The real program on the default input (unless VAR=value says otherwise), in the
# private X server, its output in $E2E_DIR/trazan.log.
e2e_start_program() {
  env -u TRAZAN_INPUT QT_QPA_PLATFORM=xcb "$@" "${TRAZAN_BIN:?the program to test}" >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
}

e2e_wait_window() {
  local regex=$1
  window_shown() { WIN=$(x_window "$regex"); }
  e2e_retry 150 window_shown || {
    cat "$E2E_DIR/trazan.log" >&2
    e2e_log "FAIL: no $2"
    exit 1
  }
}

# Where a click works a control of the main window $WID, from the program's own
# layout: "X Y" on the screen.
x_control() {
  [ -s "$E2E_DIR/layout.json" ] || "$TRAZAN_BIN" --dump-layout >"$E2E_DIR/layout.json" 2>/dev/null
  eval "$(xdotool getwindowgeometry --shell "$WID")"  # X, Y, WIDTH, HEIGHT of the client area
  python3 "$E2E_SUPPORT/layout.py" "$E2E_DIR/layout.json" F1 "$1" "$X" "$Y" "$WIDTH"
}

x_save_as() {
  local regex=$1 path=$2 dlg
  e2e_wait_window "$regex" "save dialog"
  dlg=$WIN
  xdotool windowfocus --sync "$dlg" key ctrl+a type "$path"
  # The name box's completer may take the first Return for itself.
  accepted() {
    x_window "$regex" >/dev/null || return 0
    xdotool windowfocus --sync "$dlg" key Return 2>/dev/null
    sleep 0.3
    return 1
  }
  e2e_retry 20 accepted || e2e_fail "the save dialog took no name"
}

e2e_start_listening() {
  env -u TRAZAN_INPUT QT_QPA_PLATFORM=xcb "${TRAZAN_BIN:?the program to test}" --listen=0 "$@" \
    >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
  e2e_wait_window '^Trazan$' "main window"
  WID=$WIN
  SCPI_PORT=$(sed -n 's/^trazan: SCPI commands on .*, port \([0-9]*\), saving into .*/\1/p' "$E2E_DIR/trazan.log")
  [ -n "$SCPI_PORT" ] || e2e_fail "the program does not say where it listens"
}

x_click() {
  local px py
  read -r px py < <(x_control "$1")
  xdotool mousemove "$px" "$py" click 1
}

# The program recording into $1 (through Ctrl+R and its save dialog, which stays open
# $E2E_DIALOG_SECONDS, default none, before the name is typed) until the title has
# counted $2 seconds; $3 on: ON clicked first. The rest are the program's VAR=value.
e2e_record() {
  local wav=$1 seconds=$2 on=$3
  shift 3
  e2e_start_program "$@"
  e2e_wait_window '^Trazan$' "main window"
  WID=$WIN
  [ "$on" = off ] || x_click onoff
  xdotool windowfocus --sync "$WID" key ctrl+r
  e2e_wait_window "^Enregistrer l'entrée dans un fichier WAV$" "save dialog"
  sleep "${E2E_DIALOG_SECONDS:-0}"
  x_save_as "^Enregistrer l'entrée dans un fichier WAV$" "$wav"
  # Its count as it stands, and then at least the seconds asked for: a busy program's
  # title may step over a second between two looks.
  e2e_wait_window '^Trazan - enregistrement [0-9]' "recording title"
  counted() { x_window "^Trazan - enregistrement 00:(0[$seconds-9]|[1-5][0-9])\$" >/dev/null; }
  e2e_retry $((10 * seconds + 50)) counted || e2e_fail "the title did not count $seconds seconds"
}

# The program must end soon, with the given status; a sanitized build has checked for
# leaks on its way out.
e2e_expect_exit() {
  local want=$1 status=0
  ended() { ! kill -0 "$TRAZAN_PID" 2>/dev/null; }
  e2e_retry 100 ended || {
    e2e_log "FAIL: the program did not end"
    exit 1
  }
  wait "$TRAZAN_PID" || status=$?
  [ "$status" -eq "$want" ] || {
    cat "$E2E_DIR/trazan.log" >&2
    e2e_log "FAIL: ended with status $status"
    exit 1
  }
}

# The program must wait for its error box to be answered, then end with status 1.
e2e_answer_error_box() {
  local box=$1
  sleep 0.5
  kill -0 "$TRAZAN_PID" 2>/dev/null || {
    e2e_log "FAIL: the program ended before the user's OK"
    exit 1
  }
  [ -z "${E2E_SCREENSHOT:-}" ] || import -window root "$E2E_SCREENSHOT"
  xdotool windowfocus --sync "$box" key Return
  e2e_expect_exit 1
}

# The real program ($TRAZAN_BIN) on its default input in a private X server, recording,
# when the command given kills its sound server: one error box naming the failing call,
# and after OK the program ends as an error box ends it.
e2e_server_dies_under_program() {
  [ -n "${DISPLAY:-}" ] || x_start
  e2e_start_program
  e2e_wait_window '^Trazan$' "main window"
  WID=$WIN
  x_click onoff
  sleep 1
  kill -0 "$TRAZAN_PID" 2>/dev/null || {
    cat "$E2E_DIR/trazan.log" >&2
    e2e_log "FAIL: the program ended while capturing"
    exit 1
  }
  "$@"
  e2e_wait_window '^Probl.+me Mat.+rielle : (waveInAddBuffer|waveinStart)$' "error box after the server died"
  e2e_log "error box shown: $(xdotool getwindowname "$WIN")"
  e2e_answer_error_box "$WIN"
}
