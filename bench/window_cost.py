# SPDX-License-Identifier: GPL-3.0-or-later
"""What a window of the program's own costs the whole program: the program on the demo
input at 44100/s with both channels, ON, that window closed and open in turn (the
machine's own load drifts from minute to minute), each phase measured over the same
window of time, the X server with it: both windows paint through it, and an outsider
counts what it does for them."""
import sys
import time

from figures import Spread, emit
from procfs import measure
from session import Session, Trazan, desktop_parts

PARTS = ("program + X server", "program", "X server")


def open_and_closed(build, quick, label, key, title, settle):
    """CPU of each phase, closed ones around open ones, for each of PARTS:
    ({part: (closed, opened)}, seconds a phase). key opens the window from the main one,
    title finds it, Escape closes it; settle is how long an opening needs before it is
    measured."""
    window = 3 if quick else 8
    rounds = 1 if quick else 3
    s = Session(build, desktop=desktop_parts(sys.argv))
    try:
        t = Trazan(s, label, 44100)
        t.on()
        time.sleep(1)
        pids = t.pids() + [s.xvfb.pid]
        closed = [measure(pids, window)]
        opened = []
        for _ in range(rounds):
            s.xdotool("windowfocus", "--sync", t.wid, "key", key)
            time.sleep(settle)
            opened.append(measure(pids, window))
            wid = s.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()[0]
            s.xdotool("windowfocus", "--sync", wid, "key", "Escape")
            time.sleep(1)
            closed.append(measure(pids, window))
        t.off()
        t.quit()
    finally:
        s.close()
    of = {"program + X server": lambda u: u.group(pids), "program": lambda u: u.group(t.pids()),
          "X server": lambda u: u.cpu[s.xvfb.pid]}
    return {part: ([f(u) for u in closed], [f(u) for u in opened]) for part, f in of.items()}, window


def added(closed, opened):
    """What each opening added to the closed phases beside it."""
    return [o - (closed[i] + closed[i + 1]) / 2 for i, o in enumerate(opened)]


def emit_window_cost(what, phases, window, script, limit):
    """Its lines: what the window added, the program and the X server together (held to
    limit, points of a core), then each apart."""
    for part in PARTS:
        closed, opened = phases[part]
        more = Spread(added(closed, opened))
        target = (f"≤ {limit:g}", more.median <= limit) if part == PARTS[0] else ("", None)
        emit(f"{part} with the {what} window open, less the main window alone (demo input, both channels, 44100/s)",
             more, "points",
             f"bench/{script}: /proc over {window} s a phase, closed " + " / ".join(f"{v:.2f}" for v in closed)
             + " %, open " + " / ".join(f"{v:.2f}" for v in opened)
             + " % in turn, the median of each opening less the closed phases beside it", *target)
