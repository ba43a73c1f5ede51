#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's command line: --help and --version without any display, a bad
# option refused with status 2, Qt's own options still taken, and --input choosing the
# input over TRAZAN_INPUT (seen in a private X server by which window comes up).
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}" "${TRAZAN_BUILD_DIR:?}"
out=$E2E_DIR/out err=$E2E_DIR/err
fail() {
  e2e_log "FAIL: $*"
  cat "$out" "$err" >&2
  exit 1
}
# Runs the program without any display; sets status.
bare() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TRAZAN_INPUT "$TRAZAN_BIN" "$@" >"$out" 2>"$err" </dev/null ||
    status=$?
}

bare --help
[ "$status" -eq 0 ] || fail "--help ended with $status"
[ ! -s "$err" ] || fail "--help wrote to stderr"
for words in '^Usage: trazan' '--input=' '--zoom=' '--version' '^  default ' '^  alsa:NOM ' '^  demo '; do
  grep -q -- "$words" "$out" || fail "--help does not show $words"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TRAZAN_BUILD_DIR/CMakeCache.txt")
bare --version
[ "$status" -eq 0 ] || fail "--version ended with $status"
[ "$(cat "$out")" = "trazan $version" ] || fail "--version printed '$(cat "$out")', not 'trazan $version'"

# Refused: usage on stderr, nothing on stdout, status 2. Qt takes -platform and its value,
# so only the unknown option is named.
for args in "--zoom=abc" "--zoom" "--help=1" "-platform offscreen --bogus" "-platform offscreen stray"; do
  # shellcheck disable=SC2086
  bare $args
  [ "$status" -eq 2 ] || fail "'$args' ended with $status"
  [ ! -s "$out" ] || fail "'$args' wrote to stdout"
  grep -q '^Usage: trazan' "$err" || fail "'$args' shows no usage"
done
bare -platform offscreen --bogus
grep -q "^trazan: unknown option '--bogus'$" "$err" || fail "the unknown option is not named"
grep -qi "platform\|offscreen" <(head -n 1 "$err") && fail "Qt's own option was refused"

# --input wins over TRAZAN_INPUT, both ways.
x_start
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
