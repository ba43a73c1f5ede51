# SPDX-License-Identifier: GPL-3.0-or-later
"""What a window of the program's own costs the whole program: the program on the demo
input at 44100/s with both channels, ON, that window closed and open in turn (the
machine's own load drifts from minute to minute), each phase measured over the same
window of time."""
import sys
import time

from procfs import measure
from session import Session, Trazan, desktop_parts


def open_and_closed(build, quick, label, key, title, settle):
    """CPU of each phase, closed ones around open ones: (closed, opened, seconds a phase).
    key opens the window from the main one, title finds it, Escape closes it; settle is
    how long an opening needs before it is measured."""
    window = 3 if quick else 8
    rounds = 1 if quick else 3
    s = Session(build, desktop=desktop_parts(sys.argv))
    try:
        t = Trazan(s, label, 44100)
        t.on()
        time.sleep(1)
        closed = [measure(t.pids(), window).group(t.pids())]
        opened = []
        for _ in range(rounds):
            s.xdotool("windowfocus", "--sync", t.wid, "key", key)
            time.sleep(settle)
            opened.append(measure(t.pids(), window).group(t.pids()))
            wid = s.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()[0]
            s.xdotool("windowfocus", "--sync", wid, "key", "Escape")
            time.sleep(1)
            closed.append(measure(t.pids(), window).group(t.pids()))
        t.off()
        t.quit()
    finally:
        s.close()
    return closed, opened, window


def added(closed, opened):
    """What each opening added to the closed phases beside it."""
    return [o - (closed[i] + closed[i + 1]) / 2 for i, o in enumerate(opened)]
