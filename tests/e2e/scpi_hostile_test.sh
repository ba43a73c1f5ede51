#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's command socket against hostile clients (scpi_hostile.py), on the
# demo input, running, in a private X server: random bytes, megabyte lines, a hundred
# connections, a client that never reads, half-closed sockets, a command cut off by a
# disconnect, another user's connection. It keeps running and drawing, serves its good
# client throughout, says nothing of a sanitizer, and ends as usual when its window is
# closed. A second program on its port, or with a folder that does not exist, ends at
# once with status 1 and the reason, before any window.
source "$(dirname "$0")/pulse.sh"
: "${TRAZAN_BIN:?the program to test}"
HERE=$(dirname "$0")

x_start
e2e_start_listening --input=demo --listen-folder="$E2E_DIR"
x_click onoff

other=()
[ "$(id -u)" -ne 0 ] || other=(65534)
python3 "$HERE/scpi_hostile.py" "$SCPI_PORT" "${other[@]}" || e2e_fail "the hostile clients"
kill -0 "$TRAZAN_PID" || e2e_fail "the program ended"
! grep -E 'ERROR: [A-Za-z]+Sanitizer|runtime error: ' "$E2E_DIR/trazan.log" || e2e_fail "a sanitizer spoke"

for args in "--listen=$SCPI_PORT" "--listen=0 --listen-folder=$E2E_DIR/none"; do
  status=0
  # shellcheck disable=SC2086
  "$TRAZAN_BIN" -platform offscreen --input=demo $args >"$E2E_DIR/second.log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 1 ] || e2e_fail "'$args' beside the first ended with $status"
  grep -Eq '^trazan: --listen: (cannot listen on 127.0.0.1: |--listen-folder=)' "$E2E_DIR/second.log" ||
    e2e_fail "'$args' says no reason: $(cat "$E2E_DIR/second.log")"
done

x_close "$WID"
e2e_expect_exit 0
! grep -E 'ERROR: [A-Za-z]+Sanitizer|runtime error: ' "$E2E_DIR/trazan.log" || e2e_fail "a sanitizer spoke at the end"
e2e_log passed
