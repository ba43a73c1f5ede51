#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The private X server of the end-to-end scripts, the soak and the benchmarks: one
# screen of 24-bit colour (1280 x 1024 unless SCREEN says otherwise, as 1920x1080x24) on
# the first free display, no TCP, kept as it is when its last client leaves. It writes
# the display's number on file descriptor FD (default 1) once it takes clients, and
# becomes the server: its pid is the server's.
#   tests/support/x_server.sh [FD [SCREEN]]
exec Xvfb -displayfd "${1:-1}" -screen 0 "${2:-1280x1024x24}" -nolisten tcp -noreset
