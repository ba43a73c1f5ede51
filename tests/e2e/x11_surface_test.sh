#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The screen's pictures on a real X server, exactly, after an exposure, a hide and at a new
# size, and a click on them reaching the screen: through the picture's own surface at the
# screen's own scaling of 1, 2 and 1.5, and through Qt when MIT-SHM is turned off
# (x11_surface_e2e.cpp).
source "$(dirname "$0")/pulse.sh"
program=$TRAZAN_BUILD_DIR/tests/e2e/trazan_x11_e2e

x_start 1920x1200x24 || e2e_fail "the X server did not start"
for setting in "" QT_SCALE_FACTOR=2 QT_SCALE_FACTOR=1.5 QT_XCB_NO_MITSHM=1; do
  e2e_log "pictures on X11 ${setting:-as they come}"
  env $setting QT_QPA_PLATFORM=xcb "$program" >"$E2E_DIR/gtest.out" 2>&1 || {
    cat "$E2E_DIR/gtest.out" >&2
    e2e_fail "pictures on X11 ${setting:-as they come}"
  }
  ! grep -q 'surface is lost' "$E2E_DIR/gtest.out" || {
    cat "$E2E_DIR/gtest.out" >&2
    e2e_fail "the surface was lost with ${setting:-nothing set}"
  }
  grep -q '^\[  PASSED  \] 5 tests' "$E2E_DIR/gtest.out" || {
    cat "$E2E_DIR/gtest.out" >&2
    e2e_fail "not every case ran with ${setting:-nothing set}"
  }
done
e2e_log passed
