#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on Qt's wayland platform under a headless weston at output scale 2:
#   - its window shows at its size, drawn at the output's own pixels (buffer scale 2,
#     the screen twice its size in the compositor's screenshot), app id
#     io.github.trazan.Trazan;
#   - ON (pressed over AT-SPI: weston's headless backend has no seat) and the demo's
#     traces are drawn;
#   - the about box is a child window of the main window and the capability report of
#     the about box (xdg_toplevel.set_parent, as WAYLAND_DEBUG shows the requests), each
#     of fixed size;
#   - closed by the compositor as its close box would, the program ends with status 0.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/pulse.sh"
source "$HERE/atspi.sh"
: "${TRAZAN_BIN:?the program to test}" "${TRAZAN_BUILD_DIR:?}"
SHOTS_PY="$HERE/demo_screen.py"
PROBE_MODULE=$TRAZAN_BUILD_DIR/tests/e2e/weston_probe.so
[ -f "$PROBE_MODULE" ] || e2e_fail "no $PROBE_MODULE: libweston-10-dev was missing when the tests were built"
SCALE=2

e2e_on_failure() {
  # The screenshots tell what went wrong; keep them next to the build.
  local keep="$TRAZAN_BUILD_DIR/wayland_native_failure"
  rm -rf "$keep" && mkdir -p "$keep"
  cp "$E2E_DIR"/shots/*.ppm "$keep" 2>/dev/null
  echo "screenshots kept in $keep" >&2
}

# ---- weston, with the probe that lists and closes its windows -----------------------------

PROBE=$E2E_DIR/probe
mkdir "$PROBE"
mkfifo "$PROBE/commands"
: >"$PROBE/replies"
# No animations: a window fading in is not yet its own colours. The screenshooter needs
# the debug protocol and a renderer that makes pixels (pixman).
printf '[shell]\nanimation=none\nstartup-animation=none\nfocus-animation=none\nclose-animation=none\n' \
  >"$E2E_DIR/weston.ini"
TRAZAN_PROBE=$PROBE weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --scale=$SCALE \
  --socket=trazan-wayland --config="$E2E_DIR/weston.ini" --debug --modules="$PROBE_MODULE" --log="$E2E_DIR/weston.log" \
  </dev/null >/dev/null 2>&1 &
e2e_track $!
E2E_LOGS+=("$E2E_DIR/weston.log")
e2e_retry 100 test -S "$XDG_RUNTIME_DIR/trazan-wayland" || e2e_fail "weston did not start"
export WAYLAND_DISPLAY=trazan-wayland
unset DISPLAY

# Sends a command to the probe; its answer on stdout.
compositor() {
  local before
  before=$(grep -c '^end$' "$PROBE/replies" || true)
  echo "$*" >"$PROBE/commands"
  answered() { [ "$(grep -c '^end$' "$PROBE/replies" || true)" -gt "$before" ]; }
  e2e_retry 50 answered || e2e_fail "the compositor's probe does not answer"
  awk -v n="$before" '/^end$/ { seen++; next } seen == n' "$PROBE/replies"
}
# The compositor's line for the window titled $1.
window_line() { compositor windows | grep -P "^window \\Q$1\\E\\t"; }

atspi_start
env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 TRAZAN_INPUT=demo "$TRAZAN_BIN" >"$E2E_DIR/trazan.log" 2>&1 &
TRAZAN_PID=$!
e2e_track "$TRAZAN_PID"
main_shown() { MAIN=$(window_line Trazan); }
e2e_retry 100 main_shown || e2e_fail "no main window"
e2e_log "compositor: $MAIN"
[[ $MAIN == *$'\t'io.github.trazan.Trazan$'\t'* ]] || e2e_fail "the main window's app id is not io.github.trazan.Trazan"

# The client's requests as WAYLAND_DEBUG prints them; whether one matching $1 was made;
# the id of the toplevel titled $1. The log is read by grep itself: a `grep -q` at the end
# of a pipe ends at the first match, the writer dies of the broken pipe, and pipefail
# makes the match a failure.
requests() { grep -a ' -> ' "$E2E_DIR/trazan.log"; }
requested() { grep -aq " -> .*$1" "$E2E_DIR/trazan.log"; }
toplevel() { requests | sed -n "s/.* -> xdg_toplevel@\\([0-9]*\\)\\.set_title(\"$1\")\$/\\1/p" | tail -n 1; }
requested 'set_buffer_scale(2)' || e2e_fail "the window is not drawn at the output's scale"

# ---- ON: the demo's traces, at the output's pixels -----------------------------------------

atspi press Trazan ON
SHOTS=$E2E_DIR/shots
mkdir "$SHOTS"
# A screenshot of the whole output, as PPM: $SHOTS/$1.ppm.
shoot() {
  rm -f "$SHOTS"/*.png
  (cd "$SHOTS" && weston-screenshooter) || e2e_fail "no screenshot"
  convert "$SHOTS"/*.png -depth 8 "ppm:$SHOTS/$1.ppm"
}
shoot start
read -r EX EY EW EH < <(python3 "$SHOTS_PY" ecran "$SHOTS/start.ppm") || e2e_fail "no screen in the screenshot"
[ -s "$E2E_DIR/layout.json" ] || "$TRAZAN_BIN" --dump-layout >"$E2E_DIR/layout.json" 2>/dev/null
# The screen's size in layout units, in pixels at 96 logical dots per inch, times the
# output's scale; its border is as many pixels wide as the scale, where demo_screen.py
# counts one.
read -r WANT_W WANT_H < <(python3 -c "
import json, sys
w, h = json.load(open(sys.argv[1]))['F1']['controls']['ecran']['rect'][2:]
print(round(w / 15) * $SCALE, round(h / 15) * $SCALE)" "$E2E_DIR/layout.json")
EW=$((EW + 2 * (SCALE - 1))) EH=$((EH + 2 * (SCALE - 1)))
e2e_log "the screen at $EX,$EY, $EW x $EH pixels (its size: $WANT_W x $WANT_H)"
[ $((EW - WANT_W)) -ge -1 ] && [ $((EW - WANT_W)) -le 1 ] && [ $((EH - WANT_H)) -ge -1 ] &&
  [ $((EH - WANT_H)) -le 1 ] || e2e_fail "the screen is $EW x $EH pixels, not $WANT_W x $WANT_H"
has_trace() {
  shoot running
  [ "$(python3 "$SHOTS_PY" trace "$SHOTS/running.ppm" "$EX" "$EY" "$EW" "$EH")" -gt 400 ]
}
e2e_retry 30 has_trace || e2e_fail "no trace after ON"
e2e_log "the demo's trace is drawn"

# ---- the dialogs: child windows of the window they open from ---------------------------

atspi press Trazan Info
atspi press "Trazan view" Config
atspi window "Capacitée materielle"
main=$(toplevel Trazan) about=$(toplevel "Trazan view") report=$(toplevel "Capacitée materielle")
[ -n "$main" ] && [ -n "$about" ] && [ -n "$report" ] || e2e_fail "toplevels: '$main' '$about' '$report'"
requested "xdg_toplevel@$about\\.set_parent(xdg_toplevel@$main)" ||
  e2e_fail "the about box is no child window of the main window"
requested "xdg_toplevel@$report\\.set_parent(xdg_toplevel@$about)" ||
  e2e_fail "the capability report is no child window of the about box"
for id in "$about" "$report"; do
  min=$(requests | sed -n "s/.* -> xdg_toplevel@$id\\.set_min_size(\\(.*\\))\$/\\1/p" | tail -n 1)
  max=$(requests | sed -n "s/.* -> xdg_toplevel@$id\\.set_max_size(\\(.*\\))\$/\\1/p" | tail -n 1)
  [ -n "$min" ] && [ "$min" = "$max" ] || e2e_fail "toplevel $id can be resized: minimum '$min', maximum '$max'"
done
e2e_log "the about box is a child window of the main window, the report of the about box, both $min"
atspi press "Capacitée materielle" Ok
atspi press "Trazan view" OK
atspi gone "Trazan view"

# ---- closed by the compositor -------------------------------------------------------------

[ "$(compositor close Trazan)" = "closed Trazan" ] || e2e_fail "the compositor could not close the window"
e2e_expect_exit 0
e2e_log passed
