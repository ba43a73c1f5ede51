#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's windows on X11, as a window manager sees them (xprop): the main
# window's icon at every size a desktop shows; the about
# box is a modal dialog transient for the main window, the capability report one
# transient for the about box, neither resizable nor offering to minimise or maximise;
# the spectrum window (Ctrl+F) a dialog of the main window too, but modeless and
# resizable; closed by their close boxes, then the main window by its own: status 0.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"

# Clicks control $3 of form $1 shown in X window $2, where the program's layout says.
click_in() {
  [ -s "$E2E_DIR/layout.json" ] || "$TRAZAN_BIN" --dump-layout >"$E2E_DIR/layout.json" 2>/dev/null
  local X Y WIDTH HEIGHT SCREEN WINDOW px py
  eval "$(xdotool getwindowgeometry --shell "$2")"
  read -r px py < <(python3 "$E2E_SUPPORT/layout.py" "$E2E_DIR/layout.json" "$1" "$3" "$X" "$Y" "$WIDTH")
  xdotool mousemove "$px" "$py" click 1
}

# The window an X window is transient for, as a decimal id; empty when none.
transient_for() {
  xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p' | xargs -r printf '%d\n'
}

# Window $1 ($2 names it) is a modal dialog of window $3, of fixed size.
expect_dialog_of() {
  local win=$1 what=$2 owner=$3 props
  props=$(xprop -id "$win")
  [ "$(transient_for "$win")" = "$owner" ] || e2e_fail "$what is transient for '$(transient_for "$win")', not $owner"
  grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" || e2e_fail "$what is no dialog"
  grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_MODAL' <<<"$props" || e2e_fail "$what is not modal"
  local min max
  min=$(sed -n 's/.*program specified minimum size: \(.*\)/\1/p' <<<"$props")
  max=$(sed -n 's/.*program specified maximum size: \(.*\)/\1/p' <<<"$props")
  [ -n "$min" ] && [ "$min" = "$max" ] || e2e_fail "$what can be resized (minimum '$min', maximum '$max')"
  # Motif hints: flags, functions, decorations. Functions: 1 all (then the others are
  # taken away), 8 minimise, 16 maximise. (Qt adds resizing to every window's functions;
  # equal minimum and maximum sizes are what rule it out.)
  local functions
  functions=$(xprop -id "$win" _MOTIF_WM_HINTS | sed -n 's/.* = [0-9a-fx]*, \(0x[0-9a-f]*\),.*/\1/p')
  [ -n "$functions" ] && [ $((functions & 1)) -eq 0 ] && [ $((functions & 24)) -eq 0 ] ||
    e2e_fail "$what offers to minimise or maximise (Motif functions '$functions')"
  e2e_log "$what: a modal dialog of $owner, $min"
}

x_start || e2e_fail "the X server did not start"
e2e_start_program TRAZAN_INPUT=demo
e2e_wait_window '^Trazan$' "main window"
WID=$WIN
[ -z "$(transient_for "$WID")" ] || e2e_fail "the main window is transient for another"
# The icon at the sizes a desktop shows, not 32 x 32 alone to be scaled.
icons=$(xprop -id "$WID" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x [0-9]*).*/\1/p' | sort -n | xargs)
[ "$icons" = "16 22 24 32 48 64 128" ] || e2e_fail "the window's icon comes at '$icons' pixels"

x_click Info
e2e_wait_window '^Trazan view$' "about box"
ABOUT=$WIN
expect_dialog_of "$ABOUT" "the about box" "$WID"

click_in aboutbx "$ABOUT" config
e2e_wait_window '^Capacitée materielle$' "capability report"
REPORT=$WIN
expect_dialog_of "$REPORT" "the capability report" "$ABOUT"

x_close "$REPORT"
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
e2e_retry 50 gone '^Capacitée materielle$' || e2e_fail "the report did not close"
x_close "$ABOUT"
e2e_retry 50 gone '^Trazan view$' || e2e_fail "the about box did not close"
xdotool windowfocus --sync "$WID" key ctrl+f
e2e_wait_window '^Spectre$' "spectrum window"
SPECTRE=$WIN
[ "$(transient_for "$SPECTRE")" = "$WID" ] ||
  e2e_fail "the spectrum window is transient for '$(transient_for "$SPECTRE")', not $WID"
props=$(xprop -id "$SPECTRE")
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" || e2e_fail "the spectrum window is no dialog"
! grep -q '_NET_WM_STATE_MODAL' <<<"$props" || e2e_fail "the spectrum window is modal"
min=$(sed -n 's/.*program specified minimum size: \(.*\)/\1/p' <<<"$props")
max=$(sed -n 's/.*program specified maximum size: \(.*\)/\1/p' <<<"$props")
[ -z "$max" ] || [ "$min" != "$max" ] || e2e_fail "the spectrum window cannot be resized ($min)"
e2e_log "the spectrum window: a modeless dialog of $WID"
x_close "$SPECTRE"
e2e_retry 50 gone '^Spectre$' || e2e_fail "the spectrum window did not close"

x_close "$WID"
e2e_expect_exit 0
e2e_log passed
