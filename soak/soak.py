#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Soak: the real program on the demo input, under Xvfb, driven from outside with xdotool
by random but reproducible user actions for a set time.

Every control of the main window is clicked, the adjustment boxes get keys and text, the
screen is dragged with every button, the time base changes while running and stopped, XY
goes on and off, the about box and the capability report open and close, the main window
is resized (each resize then put back, so the clicks keep their places). At the end the
program must still be alive and answer a click, no sanitizer may have spoken, and its
resident memory may have grown by less than 1 MB since the end of the first minute (the
least sample of the minute after it against the least of the last minute). Then its window's close box must end it with status 0 (the sanitizers' leak check runs
on that way out). Where the controls are comes from the program (--dump-layout).

    soak/soak.py BINARY... [--seconds 600] [--seed 1] [--log-dir DIR]

Several binaries (the sanitizer build and the plain one) soak side by side, each on its
own X server, with the same actions. Memory is judged on a build without sanitizers: a
sanitizer's own bookkeeping keeps growing for long after the program's memory has settled.
The same seed gives the same actions in the same order (the program's own timing varies).
"""

import argparse
import collections
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import layout  # noqa: E402
from x_close import close_window  # noqa: E402

X_SERVER = os.path.join(os.path.dirname(layout.__file__), "x_server.sh")
ABOUT_TITLE = "^Trazan view$"
REPORT_TITLE = "^Capacit"
MAIN_TITLE = "^Trazan$"
WARMUP_SECONDS = 60
MEMORY_LIMIT_KB = 1024
FLOOR_SECONDS = 60  # the span whose least sample is one end of the growth


# The program's windows, set by use_layout: every control of the main window that a
# user works (name -> its layout entry), the adjustment boxes, the time bases, the screen.
FORMS = {}
CONTROLS = {}
BOXES = []
TIME_BASES = []
SCREEN = (0, 0, 0, 0)


def use_layout(forms):
    global FORMS, CONTROLS, BOXES, TIME_BASES, SCREEN
    FORMS = forms
    main = forms["F1"]["controls"]
    CONTROLS = {n: c for n, c in sorted(main.items()) if c["kind"] in ("button", "check", "option", "box")
                or n == "trazanview"}
    BOXES = [n for n, c in CONTROLS.items() if c["kind"] == "box"]
    TIME_BASES = [n for n in CONTROLS if n.startswith("ms(")]
    SCREEN = tuple(main["ecran"]["rect"])
BOX_KEYS = ["Up", "Down", "Return", "KP_Enter", "BackSpace", "Delete", "Home", "End", "Left", "Right",
            "ctrl+a", "ctrl+z", "ctrl+c", "ctrl+v", "shift+Home", "Escape", "space"]
BOX_TEXTS = ["0", "1", "-1", "100%", "150", "50%", "2.5", "3.5", "-3", "32767", "-32768", "40000",
             "1e9", "99999999999999999999999999999999999999999999", "-", ".", "abc", "12abc", " 7",
             "0.0001", "-0", "+5"]


# Kinds of action and how often each is drawn.
ACTIONS = {"click": 30, "box": 20, "drag": 15, "time_base": 10, "run_stop": 8, "xy": 5, "keyboard": 5, "about": 4,
           "resize": 4}


class Failure(Exception):
    pass


class X:
    """A private X server and xdotool calls on it."""

    def __init__(self, workdir):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["bash", X_SERVER, str(w)], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(workdir, "xvfb.log"), "w"))
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        p = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True)
        if check and p.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {p.stderr.strip()}")
        return p.stdout

    def windows(self, title):
        out = self.run("search", "--onlyvisible", "--name", title, check=False)
        return [w for w in out.split()]

    def geometry(self, window):
        out = self.run("getwindowgeometry", window)
        pos = re.search(r"Position: (-?\d+),(-?\d+)", out)
        size = re.search(r"Geometry: (\d+)x(\d+)", out)
        return int(pos[1]), int(pos[2]), int(size[1]), int(size[2])

    def grab(self, x, y, w, h):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                              env=env, capture_output=True, check=True).stdout

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Window:
    """A form on screen: layout units of its client area to screen pixels."""

    def __init__(self, x, window_id, form):
        self.id = window_id
        self.form = FORMS[form]
        self.left, self.top, self.width, self.height = x.geometry(window_id)
        self.scale = self.width / self.form["client"][0]  # pixels per layout unit, from the real window

    def point(self, tx, ty):
        return round(self.left + tx * self.scale), round(self.top + ty * self.scale)

    def spot(self, name):
        """Where a click works the control."""
        return self.point(*layout.spot(self.form["controls"][name]))

    def inside(self):
        """Somewhere in the window where no control is."""
        return self.point(1000, 1000)


def memory_kb(pid):
    rss = anon = None
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("RssAnon:"):
                anon = int(line.split()[1])
    return rss, anon


class Soak:
    def __init__(self, args, binary, label):
        self.args = args
        self.binary = binary
        self.label = label
        self.sanitized = "libasan" in subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
        self.rng = random.Random(args.seed)
        self.counts = collections.Counter()
        self.resizes = 0
        self.samples = []  # (seconds since start, VmRSS, RssAnon)
        self.report = []
        self.workdir = tempfile.mkdtemp(prefix="trazan-soak.")
        logs = os.path.join(args.log_dir, label) if args.log_dir else self.workdir
        os.makedirs(logs, exist_ok=True)
        self.log = open(os.path.join(logs, "actions.log"), "w")
        self.memory_log = open(os.path.join(logs, "memory.tsv"), "w")
        self.x = None
        self.app = None
        self.t0 = time.monotonic()

    def say(self, text):
        self.report.append(f"soak {self.label}: {text}")

    # --- the program -------------------------------------------------------------------
    def start(self):
        self.x = X(self.workdir)
        runtime = os.path.join(self.workdir, "runtime")
        os.mkdir(runtime, 0o700)
        env = layout.sanitizer_env(dict(os.environ, DISPLAY=self.x.display, QT_QPA_PLATFORM="xcb",
                                        TRAZAN_INPUT="demo", XDG_RUNTIME_DIR=runtime, HOME=self.workdir))
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        self.stderr_path = os.path.join(self.workdir, "trazan.stderr")
        self.app = subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL,
                                    stderr=open(self.stderr_path, "w"))
        self.t0 = time.monotonic()
        deadline = time.monotonic() + 60
        while True:
            self.alive()
            found = self.x.windows(MAIN_TITLE)
            if found:
                self.main = Window(self.x, found[0], "F1")
                if self.main.width > 100:
                    break
            if time.monotonic() > deadline:
                raise Failure("the main window did not appear")
            time.sleep(0.2)
        self.note(f"main window {self.main.width}x{self.main.height} at {self.main.left},{self.main.top}")

    def alive(self):
        if self.app.poll() is not None:
            raise Failure(f"the program ended with status {self.app.returncode}")

    def elapsed(self):
        return time.monotonic() - self.t0

    def note(self, text):
        self.log.write(f"{self.elapsed():8.2f} {text}\n")

    def sample_memory(self):
        rss, anon = memory_kb(self.app.pid)
        self.samples.append((self.elapsed(), rss, anon))
        self.memory_log.write(f"{self.elapsed():.1f}\t{rss}\t{anon}\n")
        self.memory_log.flush()

    # --- input -------------------------------------------------------------------------
    def click(self, window, name, button=1, repeat=1):
        px, py = window.spot(name)
        self.x.run("mousemove", px, py, "click", "--repeat", repeat, "--delay", 60, button)

    def wait_for(self, condition, what, timeout=10):
        """Waits until the program has done what the last action asked; a program that
        does not within the timeout is stuck."""
        deadline = time.monotonic() + timeout
        while not condition():
            self.alive()
            if time.monotonic() > deadline:
                raise Failure(what)
            time.sleep(0.05)

    def about_open(self):
        return bool(self.x.windows(ABOUT_TITLE))

    def report_open(self):
        return bool(self.x.windows(REPORT_TITLE))

    def pause(self):
        time.sleep(self.rng.choice((0, 0.02, 0.05, 0.1, 0.2)))

    # --- actions on the main window ------------------------------------------------------
    def act_click(self):
        name = self.rng.choice(list(CONTROLS))
        self.note(f"click {name}")
        self.click(self.main, name, repeat=2 if name == "trazanview" else 1)
        if name in ("Info", "trazanview"):
            self.wait_for(self.about_open, f"{name} does not open the about box")

    def act_run_stop(self):
        self.note("click onoff")
        self.click(self.main, "onoff")

    def act_time_base(self):
        name = self.rng.choice(TIME_BASES)
        self.note(f"time base {name}")
        self.click(self.main, name)

    def act_xy(self):
        self.note("click xy")
        self.click(self.main, "xy")

    def act_box(self):
        name = self.rng.choice(BOXES)
        self.click(self.main, name)
        keys = []
        for _ in range(self.rng.randint(1, 6)):
            if self.rng.random() < 0.4:
                text = self.rng.choice(BOX_TEXTS)
                keys.append(("type", text))
            else:
                keys.append(("key", self.rng.choice(BOX_KEYS)))
        if self.rng.random() < 0.7:
            keys.append(("key", "Return"))
        self.note(f"box {name} {keys}")
        for how, what in keys:
            if how == "type":
                self.x.run("type", "--delay", 15, "--", what)
            else:
                self.x.run("key", what)

    def act_drag(self):
        left, top, width, height = SCREEN
        def anywhere():
            # Mostly on the screen, sometimes released beyond its edges.
            m = 0.3 if self.rng.random() < 0.2 else 0
            return (left + width * self.rng.uniform(-m, 1 + m), top + height * self.rng.uniform(-m, 1 + m))
        button = self.rng.choice((1, 1, 3, 3, 2))
        a = self.main.point(left + width * self.rng.random(), top + height * self.rng.random())
        b = self.main.point(*anywhere())
        self.note(f"drag button {button} {a} -> {b}")
        self.x.run("mousemove", *a, "mousedown", button, "mousemove", (a[0] + b[0]) // 2, (a[1] + b[1]) // 2,
                   "mousemove", *b, "mouseup", button)

    def act_keyboard(self):
        # Focus moves through the controls; space and the arrows work the focused one.
        keys = [self.rng.choice(("Tab", "shift+Tab", "space", "Up", "Down", "Left", "Right"))
                for _ in range(self.rng.randint(1, 5))]
        self.note(f"keys {keys}")
        self.x.run("key", "--delay", 30, *keys)
        time.sleep(0.3)  # a space on Info opens the about box: let it show before the next step

    def act_resize(self):
        # A few sizes, wider, higher and both, then the window's own size again.
        w, h = self.main.width, self.main.height
        for _ in range(3):
            nw = round(w * self.rng.uniform(1, 2.5))
            nh = round(h * self.rng.uniform(1, 2.5))
            self.note(f"resize to {nw}x{nh}")
            self.x.run("windowsize", self.main.id, nw, nh)
            self.resizes += 1
            self.pause()
        self.x.run("windowsize", self.main.id, w, h)
        self.resizes += 1
        self.wait_for(lambda: self.x.geometry(self.main.id)[2:] == (w, h), "the window does not take its size back")

    def act_about(self):
        how = self.rng.choice(("Info", "trazanview"))
        self.note(f"about box via {how}")
        self.click(self.main, how, repeat=2 if how == "trazanview" else 1)
        self.wait_for(self.about_open, f"{how} does not open the about box")

    # --- actions in the dialogs ---------------------------------------------------------
    def in_report(self, wid):
        w = Window(self.x, wid, "capacite")
        choice = self.rng.choice(("ok", "ok", "escape", "stray", "wait"))
        self.note(f"capability report: {choice}")
        if choice == "ok":
            self.x.run("mousemove", *w.spot("Okcapa"), "click", 1)
        elif choice == "escape":
            self.x.run("mousemove", *w.inside(), "key", "Escape")
        elif choice == "stray":  # the main window stays blocked under it
            self.click(self.main, self.rng.choice(list(CONTROLS)))
        if choice in ("ok", "escape"):
            self.wait_for(lambda: not self.report_open(), f"the capability report does not close on {choice}")
        self.counts["report"] += 1

    def in_about(self, wid):
        w = Window(self.x, wid, "aboutbx")
        choice = self.rng.choice(("ok", "escape", "config", "config", "stray", "text", "wait"))
        self.note(f"about box: {choice}")
        if choice == "ok":
            self.x.run("mousemove", *w.spot("Command1"), "click", 1)
        elif choice == "escape":
            self.x.run("mousemove", *w.inside(), "key", "Escape")
        elif choice == "config":
            self.x.run("mousemove", *w.spot("config"), "click", 1)
        elif choice == "stray":
            self.click(self.main, self.rng.choice(list(CONTROLS)))
        elif choice == "text":
            self.x.run("mousemove", *w.spot("Label1(8)"), "click", 1)
        if choice in ("ok", "escape"):
            self.wait_for(lambda: not self.about_open(), f"the about box does not close on {choice}")
        elif choice == "config":
            self.wait_for(self.report_open, "Config does not open the capability report")
        self.counts["about"] += 1

    def dialog_step(self):
        """Acts in an open dialog; False when none is open."""
        report = self.x.windows(REPORT_TITLE)
        if report:
            self.in_report(report[0])
            return True
        about = self.x.windows(ABOUT_TITLE)
        if about:
            self.in_about(about[0])
            return True
        return False

    # --- checks -------------------------------------------------------------------------
    def close_dialogs(self):
        deadline = time.monotonic() + 30
        while True:
            report, about = self.x.windows(REPORT_TITLE), self.x.windows(ABOUT_TITLE)
            if not report and not about:
                return
            if time.monotonic() > deadline:
                raise Failure("a dialog does not close")
            if report:
                self.x.run("mousemove", *Window(self.x, report[0], "capacite").spot("Okcapa"), "click", 1)
            else:
                self.x.run("mousemove", *Window(self.x, about[0], "aboutbx").spot("Command1"), "click", 1)
            time.sleep(0.3)

    def probe(self):
        """The program answers: a click on the run/stop button changes its caption."""
        self.close_dialogs()
        left, top, width, height = CONTROLS["onoff"]["rect"]
        region = (*self.main.point(left, top), round(width * self.main.scale), round(height * self.main.scale))
        for _ in range(2):
            before = self.x.grab(*region)
            self.click(self.main, "onoff")
            deadline = time.monotonic() + 30
            while self.x.grab(*region) == before:
                self.alive()
                if time.monotonic() > deadline:
                    raise Failure("the run/stop button does not answer a click")
                time.sleep(0.1)
        self.counts["probe"] += 1

    def sanitizer_report(self):
        with open(self.stderr_path, errors="replace") as f:
            text = f.read()
        m = re.search(r"(ERROR: (Address|Leak)Sanitizer.*|.*runtime error:.*)", text)
        return (m[0], text) if m else (None, text)

    # --- the run ------------------------------------------------------------------------
    def run(self):
        funcs, weights = zip(*((getattr(self, "act_" + k), w) for k, w in ACTIONS.items() if k in self.args.actions))
        self.start()
        self.click(self.main, "onoff")  # start running
        self.sample_memory()
        next_sample = 5
        next_probe = 60
        while self.elapsed() < self.args.seconds:
            self.alive()
            if not self.dialog_step():
                f = self.rng.choices(funcs, weights)[0]
                f()
                self.counts[f.__name__[4:]] += 1
            self.pause()
            if self.elapsed() >= next_sample:
                self.sample_memory()
                next_sample += 5
            if self.elapsed() >= next_probe:
                self.probe()
                next_probe += 60
        self.probe()
        self.sample_memory()
        ok = self.finish()
        return self.close() and ok

    def close(self):
        """The window's close box ends the program, with status 0 and (a sanitized
        build checks for leaks on the way out) no report."""
        close_window(self.main.id, self.x.display)
        try:
            status = self.app.wait(60)
        except subprocess.TimeoutExpired:
            self.say("FAIL: the program does not end on its close box")
            return False
        found, _ = self.sanitizer_report()
        if status != 0 or found:
            self.say(f"FAIL: closed, the program ended with status {status}" + (f": {found}" if found else ""))
            return False
        self.say("closed: status 0" + (", no leak" if self.sanitized else ""))
        return True

    def finish(self):
        self.alive()
        found, _ = self.sanitizer_report()
        actions = sum(v for k, v in self.counts.items() if k != "probe")
        base = next((s for s in self.samples if s[0] >= WARMUP_SECONDS), None)
        end = self.samples[-1]
        self.say(f"{self.elapsed():.0f} s, seed {self.args.seed}, {actions} actions "
                 f"({', '.join(f'{k} {v}' for k, v in sorted(self.counts.items()))})")
        self.say(f"resident memory at start {self.samples[0][1]} kB, "
                 + (f"after {base[0]:.0f} s {base[1]} kB (anonymous {base[2]} kB), " if base else "")
                 + f"at the end {end[1]} kB (anonymous {end[2]} kB), peak {max(s[1] for s in self.samples)} kB, "
                 f"{self.resizes} window resizes")
        ok = True
        if found:
            self.say(f"FAIL: sanitizer: {found}")
            ok = False
        if not base:
            self.say("run shorter than the first minute: memory growth not judged")
        elif self.sanitized:
            # The sanitizer keeps every call stack it meets and cycles freed memory through
            # its quarantine, so its own share grows for long after the program's settles.
            self.say(f"growth after the first minute {end[1] - base[1]:+d} kB, the sanitizer's included: "
                     "not judged (the plain build's is)")
        else:
            # The screen's pictures are sized with the window, so a sample taken while it is
            # resized holds a few MB more: what must not rise is the floor, the least of a
            # minute's samples, from the minute after the first to the last.
            def floor(lo, hi):
                return min((s[1] for s in self.samples if lo <= s[0] <= hi), default=None)
            first = floor(base[0], base[0] + FLOOR_SECONDS)
            last = floor(end[0] - FLOOR_SECONDS, end[0])
            growth = last - first
            self.say(f"growth after the first minute {growth:+d} kB, least of a minute's samples "
                     f"({first} kB then {last} kB; limit {MEMORY_LIMIT_KB} kB)")
            if growth >= MEMORY_LIMIT_KB:
                self.say("FAIL: resident memory keeps growing")
                ok = False
        self.say("alive and answering" + (", no sanitizer report" if self.sanitized else "") if ok else "FAILED")
        return ok

    def soak(self):
        """The whole run; True when every check passed. Never raises."""
        ok = False
        try:
            ok = self.run()
        except Failure as e:
            self.say(f"FAIL after {self.elapsed():.0f} s: {e}")
        except Exception as e:  # a fault of the driver itself must still end the program
            self.say(f"FAIL: driver error {e!r}")
        finally:
            if not ok and self.app:
                _, text = self.sanitizer_report()
                self.report.append(f"--- {self.label}: program's error output (tail) ---")
                self.report.extend(text.splitlines()[-40:])
            self.cleanup(keep=not ok)
        return ok

    def cleanup(self, keep):
        if self.app and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        if self.x:
            self.x.close()
        self.log.close()
        self.memory_log.close()
        if keep:
            self.say(f"logs kept in {self.workdir}")
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("binaries", nargs="+", metavar="BINARY")
    p.add_argument("--seconds", type=float, default=float(os.environ.get("SOAK_SECONDS", 600)))
    p.add_argument("--seed", type=int, default=int(os.environ.get("SOAK_SEED", 1)))
    p.add_argument("--actions", type=lambda v: v.split(","), default=list(ACTIONS),
                   help="only these kinds of action, to find what makes memory grow (" + ",".join(ACTIONS) + ")")
    p.add_argument("--log-dir", help="where the action and memory logs go (default: the scratch directory)")
    args = p.parse_args()
    use_layout(layout.load(args.binaries[0]))
    labels = [os.path.basename(os.path.dirname(os.path.abspath(b))) or "trazan" for b in args.binaries]
    labels = [f"{l}#{i}" if labels.count(l) > 1 else l for i, l in enumerate(labels)]
    soaks = [Soak(args, b, l) for b, l in zip(args.binaries, labels)]
    results = [None] * len(soaks)
    def one(i):
        results[i] = soaks[i].soak()
    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(soaks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in soaks:
        print("\n".join(s.report), flush=True)
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
