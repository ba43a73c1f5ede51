#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""From the click on ON to the traces on the screen, as a user meets it:

  on_picture.py BUILD_DIR --inputs=INPUT[=LABEL],... [--presses=N] [--quick] [--bare | --desktop=PARTS]

Each input (as TRAZAN_INPUT takes it) runs in a private desktop (bench/session.py), both
channels, at 44100/s (the shortest buffer, and bench/on_picture.sh's tone then draws a
new picture at each buffer), and its ON button is pressed N times (20; 5 with --quick), each press
once the input has rested (its stream let go half a second after the last buffer), by
`trazan_xwin press`: from the moment the X server had the button's release, the first
change of the drawing area's pixels on the screen, and the change after it, each read
back from the screen at the burst of damage that made it. Channel B is switched on or
off between presses, so that the first picture always differs from the last one shown.

The first picture is what the first pass after a stop shows: the last buffer the input
filled before it rested. The next one is drawn from frames recorded after the click: it
comes once the
input brings its first frames, its stream taken back after the rest, which the input
alone decides. `trazan_latency --on` (the program's own start-up and passes in the same
desktop, the input wrapped to note each delivery, the window's pixels watched through
DAMAGE) splits that time exactly: from ON to the input's first frames, and from them to
their picture on the screen, the program's share, at most one display frame.

All of it twice: in the desktop as it is, and with an accessibility bus (at-spi-bus-
launcher on the session bus, Qt's bridge on) and a client that hears every event and
asks its object what it is, as a screen reader does (tests/e2e/atspi_client.py listen).
The button's caption (ON to OFF) is timed alike: it says whether the window was free.
Prints bench/figures.py's lines.
"""
import os
import subprocess
import sys
import time

from figures import Spread, emit, log
from session import Session, Trazan, desktop_parts

HERE = os.path.dirname(os.path.abspath(__file__))
ATSPI_CLIENT = os.path.join(HERE, "..", "tests", "e2e", "atspi_client.py")
RATE = 44100
REST = 1.0  # after the OFF click and the switch: the stream is let go 0.5 s after its last buffer
REFRESH_HZ = 60  # Xvfb has no refresh rate: the program takes 60 a second


def option(name, default=None):
    for a in sys.argv[2:]:
        if a.startswith(f"--{name}="):
            return a.split("=", 1)[1]
    return default


def rect(t, name):
    """A control's rectangle in the window's pixels: x y width height."""
    left, top, width, height = t.layout["controls"][name]["rect"]
    scale = t.width / t.layout["client"][0]
    return [round(v * scale) for v in (left, top, width, height)]


def press(t):
    """{"caption", "picture", "next"}: seconds after the ON click, None for what never changed."""
    out = subprocess.run([t.session.xwin, "press", t.wid, *map(str, rect(t, "onoff") + rect(t, "ecran")), "10"],
                         env=t.session.env, check=True, capture_output=True, text=True).stdout.split()
    got = dict(zip(out[::2], out[1::2]))
    return {k: None if got.get(k, "none") == "none" else 1000 * float(got[k]) for k in ("caption", "picture", "next")}


def with_accessibility_bus(session):
    """at-spi-bus-launcher on the session's bus, Qt's bridge on, and a listener."""
    env = session.env
    session.procs.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
    for _ in range(100):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], env=env, capture_output=True,
                           text=True)
        if "boolean true" in r.stdout:
            break
        time.sleep(0.05)
    else:
        sys.exit("the accessibility bus did not start")
    session.env = dict(env, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    session.procs.append(subprocess.Popen(["/usr/bin/python3", ATSPI_CLIENT, "listen"], env=session.env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))


def presses(build, inputs, count, desktop, bus):
    """{input: ([press(), ...], in_process())} in one desktop, and the desktop's description."""
    s = Session(build, desktop=desktop)
    try:
        if bus:
            with_accessibility_bus(s)
        where = s.describe() + (", an accessibility bus and a listener" if bus else "")
        out = {}
        for name, label in inputs:
            t = Trazan(s, label, RATE, input_name=name)
            times = []
            for _ in range(count):
                time.sleep(REST)
                times.append(press(t))
                time.sleep(0.5)
                t.click("onoff")
                # Once the pass that the click ended has drawn its picture.
                time.sleep(0.3)
                t.click("ABselect(1)")
            t.quit()
            log(f"{label}, {where}: " + ", ".join(
                "/".join("-" if p[k] is None else f"{p[k]:.0f}" for k in ("caption", "picture", "next"))
                for p in times) + " ms (caption/picture/next)")
            out[name] = (times, in_process(s, build, name, count))
        return out, where
    finally:
        s.close()


def in_process(session, build, name, count):
    """{"frames", "share"}: Spreads in ms from `trazan_latency --on`, or None; and the command."""
    cmd = [os.path.join(build, "bench", "trazan_latency"), f"--input={name}", f"--rate={RATE}", f"--buffers={count}",
           "--on"]
    shown = " ".join([os.path.relpath(cmd[0])] + cmd[1:])
    try:
        lines = subprocess.run(cmd, capture_output=True, text=True, timeout=60 + 5 * count,
                               env=dict(session.env, QT_QPA_PLATFORM="xcb")).stdout.splitlines()
        us = {f[0]: [float(v) / 1000 for v in f[1:4]] for f in (line.split() for line in lines[1:])}
        return {k: Spread([us[k][1], us[k][2]], median=us[k][0]) for k in ("frames", "share")}, shown
    except (subprocess.TimeoutExpired, ValueError, KeyError, IndexError):
        return None, shown


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    count = int(option("presses", 5 if quick else 20))
    inputs = []
    for item in option("inputs", "demo").split(","):
        name, _, label = item.partition("=")
        inputs.append((name, label or name))
    desktop = desktop_parts(sys.argv[2:])
    frame_ms = 1000 / REFRESH_HZ

    for bus in (False, True):
        got, where = presses(build, inputs, count, desktop, bus)
        tag = "accessibility bus" if bus else "no accessibility bus"
        for name, label in inputs:
            times, (split, cmd) = got[name]
            how = (f"bench/on_picture.py: {where}, TRAZAN_INPUT={name}, both channels, {RATE}/s, {count} presses of "
                   f"ON after a rest (trazan_xwin press: the button's release to the drawing area's pixels changed "
                   f"on the screen)")

            def spread(key):
                values = [p[key] for p in times if p[key] is not None]
                return Spread(values) if values else None

            caption, picture, fresh = spread("caption"), spread("picture"), spread("next")
            missed = sum(1 for p in times if p["next"] is None)
            emit(f"{label}, {tag}: ON to the caption's change", caption or "n/a", "ms", how)
            emit(f"{label}, {tag}: ON to the first picture", picture or "n/a", "ms",
                 f"{how}: the buffer filled before the rest", f"≤ {frame_ms:.1f} ms",
                 picture is not None and picture.median <= frame_ms)
            emit(f"{label}, {tag}: ON to the first picture of new frames", fresh or "n/a", "ms",
                 f"{how}: the change after the first" + (f"; {missed} presses without one" if missed else ""))
            if split is None:
                emit(f"{label}, {tag}: ON to the input's first frames", "n/a", "ms", f"{cmd} gave no figures")
                continue
            emit(f"{label}, {tag}: ON to the input's first frames", split["frames"], "ms",
                 f"{cmd} in the same desktop: from ON to the first delivery of the input, whose stream rested")
            emit(f"{label}, {tag}: the input's first frames to their picture on the screen", split["share"], "ms",
                 f"{cmd}: to the first report of the window's pixels changed after the paint of a picture drawn "
                 "from them (DAMAGE)", f"≤ {frame_ms:.1f} ms", split["share"].median <= frame_ms)


if __name__ == "__main__":
    main()
