# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for the whole-program figures, and the programs measured in it.

A Session is an X server of its own (tests/support/x_server.sh: Xvfb) and, as a user's
desktop has them, a session bus (with what it starts on demand, such as the
accessibility bus that GTK programs ask for) and a window manager (openbox): the parts
named in `desktop` ("bus", "wm"). With neither it is the bare X server with no bus at
all, as the figures were once taken (GTK told not to look for one).

Trazan: one program in a session with both channels on at one rate, started and then
run and stopped by clicks on its own window (XTest, bench/xwin.cpp), as a user would;
it counts its passes (TRAZAN_PASS_COUNTER) and says how many when it quits.
Xoscope: Debian's xoscope, on ALSA "default", started for each window and ended after.
Every process started here is ended by its pid."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import layout  # noqa: E402

DESKTOP_PARTS = ("bus", "wm")


def desktop_parts(argv):
    """The desktop's parts a script's options ask for: --desktop=bus,wm (the default),
    --desktop=none or --bare for neither."""
    for a in argv:
        if a == "--bare":
            return ()
        if a.startswith("--desktop="):
            parts = tuple(p for p in a.split("=", 1)[1].split(",") if p and p != "none")
            unknown = set(parts) - set(DESKTOP_PARTS)
            if unknown:
                sys.exit(f"no desktop part {', '.join(sorted(unknown))}: {', '.join(DESKTOP_PARTS)}")
            return parts
    return DESKTOP_PARTS

X_SERVER = os.path.join(os.path.dirname(layout.__file__), "x_server.sh")
RATE_ROW = {44100: 0, 20000: 1, 10000: 2, 5000: 3, 2000: 4, 1000: 5, 500: 6, 200: 7, 100: 8}


def children(pid):
    """Every process descended from pid, found through /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (FileNotFoundError, ProcessLookupError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, pp in parents.items() if pp == p]
        out += kids
        todo += kids
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except FileNotFoundError:
        return str(pid)


class Session:
    def __init__(self, build, screen="1280x1024x24", desktop=("bus", "wm")):
        self.build = build
        self.desktop = tuple(desktop)
        self.work = tempfile.mkdtemp(prefix="trazan-bench.")
        self.procs = []  # Popen or Program, ended at close
        self.slots = 0
        self.xwin = os.path.join(build, "bench", "trazan_xwin")
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["bash", X_SERVER, str(wfd), screen], pass_fds=(wfd,), stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            display = r.readline().strip()
        if not display:
            sys.exit("Xvfb did not start")
        self.width, self.height = (int(v) for v in screen.split("x")[:2])
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        self.env = dict(os.environ, DISPLAY=":" + display, HOME=home)
        if "XDG_RUNTIME_DIR" not in os.environ:  # no sound server's folder to share
            self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "runtime")
            os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.bus = self.wm = None
        if "bus" in desktop:
            bus = os.path.join(self.work, "bus")
            self.bus = self._spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"])
            for _ in range(100):
                if os.path.exists(bus):
                    break
                time.sleep(0.05)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
            self.env["NO_AT_BRIDGE"] = "1"
        if "wm" in desktop:
            self.wm = self._spawn(["openbox", "--sm-disable"])
            subprocess.run([self.xwin, "wm"], env=self.env, check=True)

    def _spawn(self, cmd):
        p = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def describe(self):
        parts = {"bus": "session bus", "wm": "openbox"}
        return (" + ".join(["Xvfb"] + [parts[p] for p in self.desktop]) if self.desktop else
                "bare Xvfb, no session bus") + f", {self.width}x{self.height}"

    def desktop_pids(self):
        """{pid: name} of the desktop's own processes: the bus, what it started, the window manager."""
        out = {}
        for p in (self.bus, self.wm):
            if p is not None:
                out[p.pid] = comm(p.pid)
                if p is self.bus:
                    out.update({c: comm(c) for c in children(p.pid)})
        return out

    def next_slot(self, width, height):
        """Where the next window goes, so that no two windows overlap."""
        cols = max(1, self.width // (width + 20))
        i, self.slots = self.slots, self.slots + 1
        return 10 + (i % cols) * (width + 20), 10 + (i // cols) * (height + 40)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def raise_window(self, wid):
        """Puts the window over every other, as a click on it would."""
        self.xdotool("windowactivate" if self.wm else "windowraise", "--sync", wid)

    def minimise(self, wid):
        """As a window manager's minimise button does; unmapped where there is none."""
        self.xdotool("windowminimize" if self.wm else "windowunmap", "--sync", wid)

    def restore(self, wid):
        """Shows a minimised window again and waits until it takes clicks."""
        if self.wm:
            self.xdotool("windowactivate", "--sync", wid)
        else:
            self.xdotool("windowmap", "--sync", wid)
        for _ in range(100):
            state = subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True, text=True).stdout
            if "IsViewable" in state:
                break
            time.sleep(0.02)
        # The window manager may still be placing it: a click meanwhile can be lost.
        time.sleep(0.3)

    def click(self, x, y):
        out = subprocess.run([self.xwin, "click", str(x), str(y)], env=self.env, check=True,
                             capture_output=True, text=True).stdout
        return float(out)

    def close(self):
        leftovers = self.desktop_pids()
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        for pid in leftovers:  # what the bus started on demand, once the bus is gone
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)


class Program:
    """A program started by xwin (not our child): waited for through /proc."""

    def __init__(self, pid, log):
        self.pid, self.log = pid, log

    def poll(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return 0 if f.read().rsplit(")", 1)[1].split()[0] == "Z" else None
        except FileNotFoundError:
            return 0

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def wait(self, timeout=30):
        end = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > end:
                raise TimeoutError(f"pid {self.pid} did not end")
            time.sleep(0.001)
        return time.monotonic()


class Trazan:
    """The program on an input, both channels on, at a rate; stopped until on(), which
    raises its window over the others first. args: more of its options
    (--trigger=normal); minimised: minimised once running, and restored before it is
    stopped."""
    settle = 1.0

    def __init__(self, session, label, rate, build=None, input_name="demo", env=None, place=True, args=(),
                 minimised=False):
        self.session, self.label, self.rate, self.minimised = session, label, rate, minimised
        self.binary = os.path.join(build or session.build, "trazan")
        self.windows, self.running_seconds, self.t_on = [], 0.0, None
        self.layout = layout.load(self.binary)["F1"]  # where its controls are
        env = dict(session.env, QT_QPA_PLATFORM="xcb", TRAZAN_INPUT=input_name, **(env or {}))
        self.input_name = input_name
        log = open(os.path.join(session.work, f"trazan{len(session.procs)}.log"), "w+")
        # xwin starts the program and tells when its window is mapped, and which it is.
        xwin = subprocess.Popen([session.xwin, "launch", "Trazan", self.binary, *args], env=env,
                                stdout=subprocess.PIPE, stderr=log, text=True)
        try:
            pid = int(xwin.stdout.readline())
            shown = xwin.stdout.readline().split()
            self.shown, self.wid = float(shown[1]), shown[2]
        except (ValueError, IndexError):
            log.seek(0)
            sys.exit(f"{self.binary} did not show its window:\n" + log.read())
        xwin.wait()
        self.program = Program(pid, log)
        session.procs.append(self.program)
        self.pid = pid
        if place:
            x, y = session.next_slot(*self._geometry()[2:])
            session.xdotool("windowmove", "--sync", self.wid, x, y)
        self.x, self.y, self.width, self.height = self._geometry()
        self.click("ABselect(1)")
        if rate != 10000:
            self.click(f"ms({RATE_ROW[rate]})")
        time.sleep(0.3)

    def _geometry(self):
        out = subprocess.run([self.session.xwin, "geometry", self.wid], env=self.session.env, check=True,
                             capture_output=True, text=True).stdout
        return tuple(int(v) for v in out.split())

    def click(self, control):
        return self.session.click(*layout.screen_point(self.layout, control, self.x, self.y, self.width))

    def pids(self):
        return [self.pid]

    def on(self):
        self.session.raise_window(self.wid)
        self.t_on = self.click("onoff")
        if self.minimised:
            self.session.minimise(self.wid)

    def off(self):
        if self.minimised:
            self.session.restore(self.wid)
            self.x, self.y, self.width, self.height = self._geometry()
        self.running_seconds += self.click("onoff") - self.t_on

    def quit(self):
        """Closes the window as a desktop's close button does; returns the passes counted."""
        subprocess.run([self.session.xwin, "close", self.wid], env=self.session.env, check=True)
        self.program.wait()
        self.program.log.flush()
        self.program.log.seek(0)
        m = re.search(r"trazan: running passes (\d+)", self.program.log.read())
        return int(m.group(1)) if m else None

    def passes_share(self, passes):
        """Passes as a share of rate / 200 over the time it ran (ON click to OFF click)."""
        return 100 * passes / self.running_seconds / (self.rate / 200)


class Xoscope:
    """Debian's xoscope at 44100/s, 1 ms per division, on ALSA "default"."""
    settle = 2.0
    command = ["xoscope", "-A", "default", "-D", "ALSA", "-o", "rate=44100", "-s", "1/1"]

    def __init__(self, session, label="xoscope"):
        self.session, self.label, self.windows, self.proc = session, label, [], None
        self.log = open(os.path.join(session.work, "xoscope.log"), "w")
        self.ended = 0

    def on(self):
        self.proc = subprocess.Popen(self.command, env=self.session.env, stdout=self.log, stderr=self.log)
        self.session.procs.append(self.proc)

    def pids(self):
        return [self.proc.pid]

    def after_window(self, _round):
        if self.proc.poll() is not None:
            self.ended += 1

    def off(self):
        self.proc.terminate()
        self.proc.wait()
