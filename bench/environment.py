#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the surroundings do to the figures: Trazan (demo input, both channels, 44100/s)
and xoscope (44100/s, 1 ms/div, ALSA "default") each in a bare X server, in the desktop
`make bench` uses (session bus + openbox), and in that desktop on a loaded machine (a
busy loop at nice 19 on every core but three, for the window only), all interleaved in
the same rounds. Not a step of `make bench`: it explains why a figure moves.

  bench/environment.sh BUILD_DIR [--quick]     (a private PulseAudio for xoscope)
"""
import os
import signal
import subprocess
import sys

from figures import emit, interleave, own_cpu, per_window, ratio, total
from procfs import CORES
from session import Session, Trazan, Xoscope


class Loaded:
    """A subject run while every core but three has a busy loop of the lowest priority."""

    def __init__(self, inner):
        self.inner, self.label, self.settle, self.loops = inner, inner.label + ", machine loaded", inner.settle, []
        self.windows = inner.windows

    def on(self):
        # Each loop a group of its own, ended whole; `timeout` ends it too if this
        # script does not live to.
        self.loops = [subprocess.Popen(["nice", "-n", "19", "timeout", "60", "sh", "-c", "while :; do :; done"],
                                       start_new_session=True) for _ in range(max(1, CORES - 3))]
        self.inner.on()

    def off(self):
        self.inner.off()
        self.end_loops()

    def end_loops(self):
        for p in self.loops:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        self.loops = []

    def pids(self):
        return self.inner.pids()

    @property
    def session(self):
        return self.inner.session


def main():
    build = sys.argv[1]
    rounds, window = (1, 5) if "--quick" in sys.argv else (3, 10)
    bare, desk, loaded = Session(build, desktop=()), Session(build), Session(build)
    subjects = {}
    try:
        for name, s in (("bare", bare), ("desktop", desk), ("loaded", loaded)):
            t = Trazan(s, f"Trazan, {name}", 44100)
            x = Xoscope(s, f"xoscope, {name}")
            if name == "loaded":
                t, x = Loaded(t), Loaded(x)
            subjects[name] = (t, x)
        order = [v for pair in subjects.values() for v in pair]
        interleave(order, rounds, window, lambda t: [t.session.xvfb.pid])
        for name, (t, x) in subjects.items():
            where = t.session.describe() + (", every core but three busy at nice 19" if name == "loaded" else "")
            ours = total(own_cpu(t), per_window(t, lambda u, t=t: u.cpu[t.session.xvfb.pid]))
            theirs = total(own_cpu(x), per_window(x, lambda u, x=x: u.cpu[x.session.xvfb.pid]))
            for who, v, s in (("Trazan", ours, t), ("xoscope", theirs, x)):
                wakes = per_window(s, lambda u: sum(w for w, _ in u.threads[u.own[0]].values()))
                emit(f"{name}: {who} + X server", v, "% of a core",
                     f"{where}; the program's threads woke {wakes.median:.0f} times a second")
            emit(f"{name}: (Trazan + X) / (xoscope + X)", ratio(ours, theirs), "", where)
    finally:
        for pair in subjects.values():
            for v in pair:
                if isinstance(v, Loaded):
                    v.end_loops()
        for s in (bare, desk, loaded):
            s.close()


if __name__ == "__main__":
    main()
