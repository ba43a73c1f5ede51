# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced after pulse.sh by the scripts that look at the program as a screen reader does:
# a private session bus with the accessibility bus on it, as a desktop session has, and
# the program's windows read and worked over AT-SPI.
#
#   atspi_start                   # the buses up; programs started after it are seen
#   atspi press WINDOW BUTTON     # and the other commands of atspi_client.py

atspi_start() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_DIR/session-bus" \
    2>"$E2E_DIR/dbus.log" </dev/null &
  e2e_track $!
  e2e_retry 100 test -s "$E2E_DIR/session-bus" || e2e_fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_DIR/session-bus")
  export DBUS_SESSION_BUS_ADDRESS
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_DIR/atspi.log" 2>&1 </dev/null &
  e2e_track $!
  E2E_LOGS+=("$E2E_DIR/atspi.log")
  # Up before any program asks for it, or the bus would start a launcher of its own.
  launched() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
  }
  e2e_retry 100 launched || e2e_fail "the accessibility bus did not start"
  # Qt's bridge, whether or not a screen reader said it runs.
  export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# Debian's Python, which python3-gi serves.
atspi() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_client.py" "$@"; }
