#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program when memory runs out.
#   - At a chosen allocation of a chosen thread, every time the same: a preloaded
#     allocator (../support/alloc_faults.h) fails it. Whichever allocation of the capture
#     start fails (the thread "trazan-start"), on the demo, the ALSA PCM "null" and a WAV
#     file, and whichever of a WAV file's opening ("trazan-open"), the program says
#     "Mémoire insuffisante" and ends with status 1, or (at the opening) does without it;
#     --snapshot writes the error box to stderr, so each run reads it there.
#   - Under address-space limits (ulimit -v), from one it records at down to one the
#     loader cannot start it under: whatever each run comes to (it records, ends on a
#     box, or cannot even start), never an exception that nothing caught and never a
#     crash in the program's own code, and where Qt cannot start a thread or its
#     platform, never another cause than memory named. A crash inside a library is the
#     library's (libsoxr, Qt's glyph cache, fontconfig do not check every allocation),
#     told from the program's by the crash's frames.
# (A sanitized program has an allocator of its own, and reserves far more address space
# than any such limit.)
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
SHIM=$TRAZAN_BUILD_DIR/tests/e2e/libtrazan_alloc_faults.so
[ -f "$SHIM" ] || e2e_fail "no $SHIM: build the tests first"
export PULSE_SERVER=unix:$E2E_DIR/no-such-socket
unset DBUS_SESSION_BUS_ADDRESS
program=$(readlink -f "$TRAZAN_BIN")
frames=$E2E_DIR/frames.txt

sox -q -D -n -r 10000 -b 16 -c 1 -e signed-integer "$E2E_DIR/tone.wav" synth 1 sine 1000 vol 0.5

# Whose code the crash of the last run was in, if it crashed: "" when it did not.
crash_culprit() {
  [ -s "$frames" ] || return 0
  python3 "$(dirname "$0")/fault_frames.py" "$frames" | head -n 1
}
judge_crash() {  # WHAT: fails on a crash in the program's own code
  local culprit
  culprit=$(crash_culprit)
  [ -n "$culprit" ] || return 0
  [ "${culprit#* }" != "$program" ] || {
    cat "$frames" >&2
    e2e_fail "$1: signal ${culprit%% *} in the program's own code"
  }
  e2e_log "$1: signal ${culprit%% *} inside ${culprit#* }: the library's"
}

# --- A chosen allocation ----------------------------------------------------------------

# The program on INPUT with allocation N of THREAD failing, a picture saved after 0.3 s of
# acquisition: STATUS, SAID (its first "trazan:" line) and COUNTED (the thread's
# allocations, as the allocator counted them).
run_failing() {
  local input=$1 thread=$2 n=$3
  rm -f "$frames" "$E2E_DIR/report.txt"
  STATUS=0
  env -u TRAZAN_INPUT LD_PRELOAD="$SHIM" TRAZAN_ALLOC_FAULT="$thread:$n" TRAZAN_ALLOC_REPORT="$E2E_DIR/report.txt" \
    TRAZAN_FAULT_FRAMES="$frames" "$TRAZAN_BIN" -platform offscreen --input="$input" \
    --snapshot="$E2E_DIR/shot.png" --after=0.3 >"$E2E_DIR/trazan.log" 2>&1 || STATUS=$?
  SAID=$(grep -m1 '^trazan: ' "$E2E_DIR/trazan.log" || true)
  COUNTED=$(awk -v t="$thread" '$2 == t { c = $4 } END { print c + 0 }' "$E2E_DIR/report.txt" 2>/dev/null || echo 0)
}

# Each allocation of THREAD on INPUT (every STEP-th), once the program is counted to make
# how many: what the program says of it.
fail_each() {
  local input=$1 thread=$2 step=$3 done_at total n
  run_failing "$input" "$thread" 0
  [ "$STATUS" -eq 0 ] || e2e_fail "$input: status $STATUS with no allocation failing: $SAID"
  total=$COUNTED
  [ "$total" -gt 0 ] || e2e_fail "$input: $thread made no allocation: nothing was tried"
  for ((n = 1; n <= total; n += step)); do
    run_failing "$input" "$thread" "$n"
    grep -q 'terminate called' "$E2E_DIR/trazan.log" && e2e_fail "$input, $thread allocation $n: $(grep -m1 'terminate called' "$E2E_DIR/trazan.log")"
    judge_crash "$input, $thread allocation $n of $total"
    [ -z "$(crash_culprit)" ] || continue
    case $STATUS in
      0) [ "$thread" = trazan-open ] || e2e_fail "$input, $thread allocation $n of $total: no failure said" ;;
      1) [[ "$SAID" == *": Mémoire insuffisante pour l'entrée son"* ]] ||
        e2e_fail "$input, $thread allocation $n of $total: '$SAID', status 1" ;;
      *) e2e_fail "$input, $thread allocation $n of $total: status $STATUS: $(tail -n 3 "$E2E_DIR/trazan.log")" ;;
    esac
  done
  e2e_log "$input: each of the $total allocations of $thread (every $step) failing is said"
}

for input in demo alsa:null "file:$E2E_DIR/tone.wav"; do
  [ "$input" = demo ] || [ "$input" = alsa:null ] || [ "${TRAZAN_WITH_SNDFILE:-ON}" != OFF ] || continue
  fail_each "$input" trazan-start 1
done
[ "${TRAZAN_WITH_SNDFILE:-ON}" = OFF ] || fail_each "file:$E2E_DIR/tone.wav" trazan-open 3

# --- Address-space limits ---------------------------------------------------------------

x_start

# The program under LIMIT kB on INPUT, ON clicked when its window shows: SEEN says what
# came of it (recording, a box, its end), OUTCOME is recording, or floor when nothing of
# the program was shown (the loader, Qt or fontconfig could not start), or ended.
try_limit() {
  local limit=$1 input=$2 i status clicked=0
  OUTCOME= SEEN=
  rm -f "$frames"
  (
    ulimit -s 8192
    ulimit -v "$limit"
    exec env -u TRAZAN_INPUT LD_PRELOAD="$SHIM" TRAZAN_FAULT_FRAMES="$frames" QT_QPA_PLATFORM=xcb \
      TRAZAN_INPUT="$input" "$TRAZAN_BIN"
  ) >"$E2E_DIR/trazan.log" 2>&1 &
  TRAZAN_PID=$!
  for ((i = 0; i < 80; i++)); do
    if ! kill -0 "$TRAZAN_PID" 2>/dev/null; then
      status=0
      wait "$TRAZAN_PID" || status=$?
      OUTCOME=ended SEEN="status $status: $(grep -m1 -E '^trazan: |The X11 connection' "$E2E_DIR/trazan.log" || true)"
      [ "$clicked" -eq 1 ] || OUTCOME=floor
      return
    fi
    if BOX=$(x_window '^Probl.+me Mat.+rielle'); then
      SEEN="box \"$(xdotool getwindowname "$BOX" 2>/dev/null || true)\""
      local tries
      for tries in 1 2 3; do
        xdotool windowfocus --sync "$BOX" key Return 2>/dev/null || true
        e2e_retry 20 eval '! kill -0 $TRAZAN_PID 2>/dev/null' && break
      done
      OUTCOME=ended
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

# Ends the run, and judges it: an exception nothing caught, a crash in the program's own
# code, or a start that failed for want of memory said as another cause (the display
# answers, and the user may start as many processes as he likes).
judged() {
  local what=$1 said
  kill -KILL "$TRAZAN_PID" 2>/dev/null || true
  wait "$TRAZAN_PID" 2>/dev/null || true
  e2e_log "$what: $SEEN"
  if grep -q 'terminate called' "$E2E_DIR/trazan.log"; then
    e2e_fail "$what: $(grep -m1 'terminate called' "$E2E_DIR/trazan.log")"
  fi
  judge_crash "$what"
  said=$(grep -m1 -E '^trazan: (Qt could not start a thread|no display could be opened)' "$E2E_DIR/trazan.log" || true)
  [ -z "$said" ] || [[ "$said" == *": out of memory (ulimit -v)" ]] || e2e_fail "$what: $said"
}

# The highest limit from well above, 32 MB apart, that no longer records (what a limit
# leaves is not monotonic: glibc reserves 64 MB of address space for each thread's heap),
# then the edge below the lowest that records, halving; from just above it down to where
# the program cannot start, 1 MB apart, on the PCM "null" and on the WAV file in turn.
lowest=
limit=352000
while :; do
  try_limit "$limit" alsa:null
  judged "alsa:null, $limit kB"
  case $OUTCOME in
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
  judged "alsa:null, $limit kB"
  if [ "$OUTCOME" = recording ]; then above=$limit; else below=$limit; fi
done
inputs=(alsa:null)
[ "${TRAZAN_WITH_SNDFILE:-ON}" = OFF ] || inputs+=("file:$E2E_DIR/tone.wav")
limit=$((above + 2000))
while :; do
  floors=0
  for input in "${inputs[@]}"; do
    try_limit "$limit" "$input"
    judged "$input, $limit kB"
    [ "$OUTCOME" != floor ] || floors=$((floors + 1))
  done
  [ "$floors" -lt "${#inputs[@]}" ] || break
  limit=$((limit - 1000))
  [ "$limit" -gt 60000 ] || e2e_fail "no floor found"
done
# Below: where Qt cannot start its threads or its platform, and then the loader.
while [ "$limit" -gt 60000 ]; do
  limit=$((limit - 3000))
  try_limit "$limit" alsa:null
  judged "alsa:null, $limit kB"
  ! grep -q 'error while loading shared libraries' "$E2E_DIR/trazan.log" || break
done
e2e_log "address-space limits down to $limit kB: no exception uncaught, no crash of the program's own"
e2e_log passed
