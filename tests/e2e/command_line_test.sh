#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's command line, decided before Qt starts:
#   - --help and --version without any display, in English alone; a help that cannot be
#     written (/dev/full) is status 1;
#   - a bad option or argument, even next to --help or --version and even with no display
#     at all, refused with the usage on stderr and status 2; Qt's own options still taken;
#   - no display at all, or a platform that does not exist: one line saying so, status 1;
#   - a zoom larger than the screen cut to the screen, and said (in a private X server);
#   - no thread left for Qt (`ulimit -u 2` as a scratch user): status 1, not a hang;
#   - --input choosing the input over TRAZAN_INPUT (by which window comes up).
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}" "${TRAZAN_BUILD_DIR:?}"
out=$E2E_DIR/out err=$E2E_DIR/err
fail() {
  e2e_log "FAIL: $*"
  cat "$out" "$err" >&2
  exit 1
}
# Runs the program with nothing of a desktop in its environment (the sanitizers' settings
# apart); sets status.
bare() {
  local vars=()
  while [[ ${1:-} == [A-Z]*=* ]]; do
    vars+=("$1")
    shift
  done
  status=0
  env -i PATH="$PATH" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "${vars[@]}" "$TRAZAN_BIN" "$@" >"$out" 2>"$err" </dev/null || status=$?
}

bare --help
[ "$status" -eq 0 ] || fail "--help ended with $status"
[ ! -s "$err" ] || fail "--help wrote to stderr"
built=()  # the optional inputs this build has
[ "${TRAZAN_WITH_PIPEWIRE:-ON}" = OFF ] || built+=('^  pipewire\[:TARGET\] ')
[ "${TRAZAN_WITH_SNDFILE:-ON}" = OFF ] || built+=('^  file:PATH ')
for words in '^Usage: trazan' '--input=INPUT' '--zoom=FACTOR' '--version' '^  default ' '^  alsa:NAME ' \
  "${built[@]}" '^  demo ' '^  TRAZAN_ZOOM=FACTOR ' '^Exit status:'; do
  grep -q -- "$words" "$out" || fail "--help does not show $words"
done
! grep -qwE 'CIBLE|NOM|CHEMIN' "$out" || fail "--help speaks French"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TRAZAN_BUILD_DIR/CMakeCache.txt")
bare --version
[ "$status" -eq 0 ] || fail "--version ended with $status"
[ "$(cat "$out")" = "trazan $version" ] || fail "--version printed '$(cat "$out")', not 'trazan $version'"

for args in --help --version; do
  status=0
  "$TRAZAN_BIN" $args >/dev/full 2>"$err" || status=$?
  [ "$status" -eq 1 ] || fail "$args to a full disk ended with $status"
  grep -q '^trazan: cannot write to standard output: No space left on device$' "$err" || fail "$args: no reason given"
done

# Refused: usage on stderr, nothing on stdout, status 2, with no display to open. Qt takes
# -platform and its value, so only the unknown option is named.
for args in "--bogus" "--zoom=abc" "--zoom" "--help=1" "--help --bogus" "--version extra" "-platform" \
  "-platform offscreen --bogus" "-platform offscreen stray" "-platform=offscreen"; do
  # shellcheck disable=SC2086
  bare $args
  [ "$status" -eq 2 ] || fail "'$args' ended with $status"
  [ ! -s "$out" ] || fail "'$args' wrote to stdout"
  grep -q '^Usage: trazan' "$err" || fail "'$args' shows no usage"
done
bare -platform offscreen --bogus
grep -q "^trazan: unknown option '--bogus'$" "$err" || fail "the unknown option is not named"
grep -qi "platform\|offscreen" <(head -n 1 "$err") && fail "Qt's own option was refused"

# No display (none named, one that does not answer, a platform Qt lacks): one line on
# stderr, the program's, which says what to do (Qt's own reasons would only come first);
# no abort.
for args in "" "DISPLAY=:7919" "-platform bogus"; do
  # shellcheck disable=SC2086
  bare $args
  [ "$status" -eq 1 ] || fail "'$args' without a display ended with $status"
  grep -q '^trazan: no display could be opened; set DISPLAY or WAYLAND_DISPLAY' "$err" ||
    fail "'$args' without a display does not say so"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "'$args' without a display said more than one line: $(cat "$err")"
done
bare -platform offscreen --input=nonsense-but-never-opened --version
[ "$status" -eq 0 ] || fail "--version after Qt's options ended with $status"

x_start
# A zoom the screen (1280 x 1024) cannot show opens as large as it can, and says so.
for setting in --zoom=1e9 TRAZAN_ZOOM=40; do
  args=() vars=(TRAZAN_INPUT=demo)
  case $setting in --*) args=("$setting") ;; *) vars+=("$setting") ;; esac
  env "${vars[@]}" QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" "${args[@]}" >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
  e2e_wait_window '^Trazan$' "main window with $setting"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  [ "$WIDTH" -le 1280 ] && [ "$HEIGHT" -le 1024 ] && [ "$WIDTH" -gt 1000 ] ||
    fail "$setting opened a window of $WIDTH x $HEIGHT on a 1280 x 1024 screen"
  grep -q "^trazan: ${setting%%=*}=[0-9e+.]* is more than the screen can show: the window opens [0-9.]* times its size$" \
    "$E2E_DIR/trazan.log" || fail "$setting was cut without a word: $(cat "$E2E_DIR/trazan.log")"
  x_close "$WIN"
  e2e_expect_exit 0
done

# No thread left for Qt: a user (a scratch uid, alone in its count) allowed two tasks.
if [ "$(id -u)" -eq 0 ]; then
  uid=$((200000 + $$))
  runtime=$E2E_DIR/scratch-runtime
  mkdir -m 700 "$runtime"
  chown "$uid" "$runtime"
  chmod 711 "$E2E_DIR"  # the scratch user goes through to its own folder, and sees nothing else
  # A copy it may run: the build tree may lie where it cannot go (under /root).
  install -m 755 "$TRAZAN_BIN" "$E2E_DIR/trazan-scratch"
  status=0
  timeout 20 setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i PATH="$PATH" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb TRAZAN_INPUT=demo \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    bash -c 'ulimit -u 2 && exec "$0"' "$E2E_DIR/trazan-scratch" >"$out" 2>"$err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "under ulimit -u 2 the program ended with $status (124: it hung)"
  grep -q '^trazan: Qt could not start a thread it needs (.*): too many processes (ulimit -u)$' "$err" ||
    fail "under ulimit -u 2: not said so"
else
  e2e_log "not root: the ulimit -u case needs a scratch user, left out"
fi

# --input wins over TRAZAN_INPUT, both ways.
start() {
  TRAZAN_INPUT=$1 QT_QPA_PLATFORM=xcb "$TRAZAN_BIN" --input="$2" >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  e2e_track "$TRAZAN_PID"
}
start nonsense demo
main_shown() { x_window '^Trazan$' >/dev/null; }
e2e_retry 150 main_shown || fail "--input=demo: no main window over TRAZAN_INPUT=nonsense"
kill "$TRAZAN_PID"
wait "$TRAZAN_PID" 2>/dev/null || true

start demo nonsense
box_shown() { BOX=$(x_window '^Probl.+me Mat.+rielle : '); }
e2e_retry 150 box_shown || fail "--input=nonsense: no error box over TRAZAN_INPUT=demo"
e2e_answer_error_box "$BOX"
e2e_log passed
