#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program when memory runs out (ulimit -v), on the ALSA PCM "null" and on a WAV
# file: at address-space limits from one it records at down to one its toolkit cannot
# start under, half a MB apart, it either records or ends as it ends on an error: the box
# "Probléme Matérielle : ..." and status 1 after OK, or, where not even the box can be
# made, its text on stderr and status 1. Never an exception that nothing caught.
# (A sanitized program reserves far more address space than any such limit.)
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
unset DBUS_SESSION_BUS_ADDRESS

x_start

# The program under LIMIT kB on INPUT, on the main window's ON when it gets that far: sets SEEN
# to what happened and OUTCOME to recording, box or stderr (as the program should end),
# xlost (Qt's connection to the X server failed for want of memory: Qt ends the program
# with status 1 itself), crashed (a segmentation fault once the window is up: Qt does
# not check every allocation, its glyph cache's for one, so these are not judged here),
# qtwait (Qt's box, shown before the main window, never ends: see below; not judged),
# floor (nothing of the program shown before it ended or within 8 s: the loader, Qt or
# fontconfig could not start), or fault (an exception nothing caught, any other end).
try_limit() {
  local limit=$1 input=$2 i status
  OUTCOME= SEEN=
  (
    ulimit -s 8192
    ulimit -v "$limit"
    exec env -u TRAZAN_INPUT QT_QPA_PLATFORM=xcb TRAZAN_INPUT="$input" "$TRAZAN_BIN"
  ) >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  local clicked=0
  for ((i = 0; i < 80; i++)); do
    if ! kill -0 "$TRAZAN_PID" 2>/dev/null; then
      status=0
      wait "$TRAZAN_PID" || status=$?
      if grep -q 'terminate called' "$E2E_DIR/trazan.log"; then
        OUTCOME=fault SEEN="status $status: $(grep -m1 'terminate called' "$E2E_DIR/trazan.log")"
      elif [ "$status" -eq 1 ] && grep -q '^trazan: ' "$E2E_DIR/trazan.log"; then
        OUTCOME=stderr SEEN="status 1: $(grep -m1 '^trazan: ' "$E2E_DIR/trazan.log")"
      elif [ "$status" -eq 1 ] && grep -q 'The X11 connection broke' "$E2E_DIR/trazan.log"; then
        OUTCOME=xlost SEEN="status 1: $(grep -m1 'The X11 connection broke' "$E2E_DIR/trazan.log")"
      elif [ "$clicked" -eq 0 ]; then
        OUTCOME=floor SEEN="status $status before any window"
      elif [ "$status" -eq 139 ] || [ "$status" -eq 135 ]; then
        OUTCOME=crashed SEEN="status $status once the window was up"
      else
        OUTCOME=fault SEEN="status $status"
      fi
      return
    fi
    if BOX=$(x_window '^Probl.+me Mat.+rielle'); then
      SEEN="box \"$(xdotool getwindowname "$BOX" 2>/dev/null || true)\""
      # OK, again should a busy X server have let the first key go by.
      local tries
      for tries in 1 2 3; do
        xdotool windowfocus --sync "$BOX" key Return 2>/dev/null || true
        e2e_retry 20 eval '! kill -0 $TRAZAN_PID 2>/dev/null' && break
      done
      if ! kill -0 "$TRAZAN_PID" 2>/dev/null; then
        status=0
        wait "$TRAZAN_PID" || status=$?
        [ "$status" -eq 1 ] && OUTCOME=box || OUTCOME=fault
        SEEN="$SEEN, then status $status"
      elif [ "$clicked" -eq 0 ] && ! x_window '^Trazan$' >/dev/null && waits_in_qt_x_connection "$TRAZAN_PID"; then
        OUTCOME=qtwait SEEN="$SEEN, then waiting inside Qt's X connection, no window of its own shown"
      else
        OUTCOME=fault SEEN="$SEEN, still running 6 s after OK"
      fi
      return
    fi
    if [ "$clicked" -eq 0 ] && WID=$(x_window '^Trazan$'); then
      x_click onoff || true  # the window may be gone already
      clicked=1
      i=75  # half a second more: an error box, an end, or it records
    fi
    sleep 0.1
  done
  if [ "$clicked" -eq 1 ]; then
    OUTCOME=recording SEEN="recording"
  else
    OUTCOME=floor SEEN="no window within 8 s"
  fi
}

# Qt's X connection, short of memory, can wait forever for a reply the server sent (its
# main thread in a futex wait, its event reader back in poll): Qt's own failure, seen only
# when the box came before the main window, when nothing of the program but Qt's box and
# its end is left to run. Not judged, as a crash of Qt is not.
waits_in_qt_x_connection() {
  local pid=$1 task reader=0
  [ "$(cut -d' ' -f1 "/proc/$pid/task/$pid/syscall" 2>/dev/null)" = 202 ] || return 1
  for task in /proc/"$pid"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = QXcbEventQueue ] &&
      [ "$(cut -d' ' -f1 "$task/syscall" 2>/dev/null)" = 7 ] && reader=1
  done
  [ "$reader" -eq 1 ]
}

end_program() {
  kill -KILL "$TRAZAN_PID" 2>/dev/null || true
  wait "$TRAZAN_PID" 2>/dev/null || true
}

# From LIMIT down half a MB apart to the toolkit's floor: each run as the program should end
# (or recording), and at least one reporting memory running out.
scan_down() {
  local input=$1 limit=$2 reported=0
  while :; do
    try_limit "$limit" "$input"
    end_program
    e2e_log "$input, $limit kB: $SEEN"
    case $OUTCOME in
      fault) e2e_fail "$input, at $limit kB: $SEEN" ;;
      floor) break ;;
      box | stderr) reported=$((reported + 1)) ;;
    esac
    limit=$((limit - 500))
    [ "$limit" -gt 60000 ] || e2e_fail "$input: no floor found"
  done
  [ "$reported" -gt 0 ] || e2e_fail "$input: no limit made the program report memory running out"
  e2e_log "$input: $reported limits reported, down to $limit kB"
}

# What a limit leaves is not monotonic (glibc reserves 64 MB of address space for the
# heap of each thread that allocates, so a thread may be refused at a limit above one
# that records), hence a first pass 32 MB apart from well above, every run judged too,
# to the lowest limit that records; then the edge below it, halving, and the fine passes
# from just above the edge.
lowest=
limit=352000
while :; do
  try_limit "$limit" alsa:null
  end_program
  e2e_log "alsa:null, $limit kB: $SEEN"
  case $OUTCOME in
    fault) e2e_fail "alsa:null, at $limit kB: $SEEN" ;;
    floor) break ;;
    recording) lowest=$limit ;;
  esac
  limit=$((limit - 32000))
  [ "$limit" -gt 60000 ] || e2e_fail "alsa:null: no floor found"
done
[ -n "$lowest" ] || e2e_fail "alsa:null: the program records at no limit up to 352000 kB"
above=$lowest below=$((lowest - 32000))
while [ $((above - below)) -gt 1000 ]; do
  limit=$(((above + below) / 2000 * 1000))
  try_limit "$limit" alsa:null
  end_program
  e2e_log "alsa:null, $limit kB: $SEEN"
  case $OUTCOME in
    fault) e2e_fail "alsa:null, at $limit kB: $SEEN" ;;
    recording) above=$limit ;;
    *) below=$limit ;;
  esac
done
scan_down alsa:null $((above + 2000))
if [ "${TRAZAN_WITH_SNDFILE:-ON}" != OFF ]; then
  sox -q -D -n -r 44100 -b 16 -c 1 -e signed-integer "$E2E_DIR/tone.wav" synth 1 sine 1000 vol 0.5
  scan_down "file:$E2E_DIR/tone.wav" $((above + 2000))
fi
e2e_log passed
