#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole program measured from the outside, on the demo input, in a private X server
worked with the mouse (xdotool) as a user would:

  CPU share of one core (the process's own CPU time from /proc/PID/stat over a fixed
  window), stopped and running with both channels on; passes per second against the
  ideal rate / 200; peak resident memory; time from start to the window shown.

  program.py BUILD_DIR [--quick]

BUILD_DIR holds trazan built with TRAZAN_PASS_COUNTER (it says "trazan: running passes
N" when it quits) and bench/trazan_xwin. Prints one line per figure:
  name<TAB>value<TAB>unit<TAB>how it was measured
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import layout  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
X_SERVER = os.path.join(os.path.dirname(layout.__file__), "x_server.sh")

RATE_ROW = {44100: 0, 20000: 1, 10000: 2, 5000: 3, 2000: 4, 1000: 5, 500: 6, 200: 7, 100: 8}


def cpu_seconds(pid):
    """utime + stime of the whole process (every thread), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Session:
    """A private X server; every process started here is ended by its pid."""

    def __init__(self, build, screen="1280x1024x24", extra_env=None, input_name="demo", private_runtime=True):
        """input_name: TRAZAN_INPUT for the program; private_runtime: a runtime folder of
        its own (no sound server reachable), else the caller's (its private server's)."""
        self.build = build
        self.work = tempfile.mkdtemp(prefix="trazan-bench.")
        self.procs = []
        self.main = layout.load(os.path.join(build, "trazan"))["F1"]  # where the controls are
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["bash", X_SERVER, str(wfd), screen], pass_fds=(wfd,), stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            display = r.readline().strip()
        if not display:
            sys.exit("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + display, TRAZAN_INPUT=input_name, **(extra_env or {}))
        if private_runtime:
            self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "runtime")
            os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def start(self, platform="xcb", input_name=None):
        """Starts the program (on input_name, else the session's input); returns (process,
        seconds to the window shown)."""
        env = dict(self.env, QT_QPA_PLATFORM=platform)
        if input_name:
            env["TRAZAN_INPUT"] = input_name
        log = open(os.path.join(self.work, f"trazan{len(self.procs)}.log"), "w+")
        if platform != "xcb":
            p = subprocess.Popen([os.path.join(self.build, "trazan")], env=env, stdout=log, stderr=log)
            p.log = log
            self.procs.append(p)
            return p, None
        # xwin starts the program and tells when its window is mapped; the program is
        # its child, so the pid is what matters here.
        xwin = subprocess.Popen([os.path.join(self.build, "bench", "trazan_xwin"), "launch", "Trazan",
                                 os.path.join(self.build, "trazan")],
                                env=env, stdout=subprocess.PIPE, stderr=log, text=True)
        try:
            pid = int(xwin.stdout.readline())
            shown = float(xwin.stdout.readline().split()[1])
        except (ValueError, IndexError):
            log.seek(0)
            sys.exit("the program did not show its window:\n" + log.read())
        xwin.wait()
        p = Program(pid, log)
        self.procs.append(p)
        wid = self.xdotool("search", "--onlyvisible", "--name", "^Trazan$").split()[0]
        geo = dict(re.findall(r"(\w+)=(\d+)", self.xdotool("getwindowgeometry", "--shell", wid)))
        p.wid, p.x, p.y, p.width = wid, int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"])
        return p, shown

    def click(self, p, control):
        """Clicks a control of the main window; returns when it was done."""
        x, y = layout.screen_point(self.main, control, p.x, p.y, p.width)
        out = subprocess.run([os.path.join(self.build, "bench", "trazan_xwin"), "click", str(x), str(y)],
                             env=self.env, check=True, capture_output=True, text=True).stdout
        return float(out)

    def quit(self, p):
        """Closes the window as a desktop's close button does; returns the exit time."""
        subprocess.run([os.path.join(self.build, "bench", "trazan_xwin"), "close", p.wid], env=self.env,
                       check=True)
        return p.wait_exit()


class Program:
    """A program started by xwin (not our child): waited for through /proc."""

    def __init__(self, pid, log):
        self.pid, self.log = pid, log

    def poll(self):
        return None if os.path.exists(f"/proc/{self.pid}") and not self._zombie() else 0

    def _zombie(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            return True

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def wait(self):
        self.wait_exit()

    def wait_exit(self, timeout=30):
        end = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > end:
                raise TimeoutError(f"pid {self.pid} did not end")
            time.sleep(0.001)
        return time.monotonic()

    def passes(self):
        self.log.flush()
        self.log.seek(0)
        m = re.search(r"trazan: running passes (\d+)", self.log.read())
        return int(m.group(1)) if m else None


def capture_switches(pid):
    """Voluntary context switches of the program's capture thread so far: one a wake-up."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() != "trazan-capture":
                    continue
            with open(f"/proc/{pid}/task/{task}/status") as f:
                total += int(next(l for l in f if l.startswith("voluntary_ctxt_switches:")).split()[1])
        except (FileNotFoundError, StopIteration):
            pass
    return total


def write_wav(path, rate, frames):
    """A stereo 16-bit WAV of a 1 kHz tone, `frames` long."""
    import math
    import struct
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                               (int(8000 * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(frames))))


def running_cpu(s, input_name, rate, window):
    """The program on input_name, B on, at rate, ON clicked: its CPU share over window,
    the capture thread's wake-ups per buffer meanwhile, and the lines it wrote at exit."""
    p, _ = s.start(input_name=input_name)
    s.click(p, "ABselect(1)")
    if rate != 10000:
        s.click(p, f"ms({RATE_ROW[rate]})")
    time.sleep(0.5)
    s.click(p, "onoff")
    time.sleep(1)
    w0 = capture_switches(p.pid)
    cpu = cpu_share([p.pid], window)[0]
    wakes = (capture_switches(p.pid) - w0) / (window * rate / 200)
    s.quit(p)
    p.log.seek(0)
    return cpu, wakes, p.log.read()


def cpu_share(pids, seconds):
    """Per pid, its CPU time over the next seconds as a percentage of one core."""
    t0, c0 = time.monotonic(), [cpu_seconds(p) for p in pids]
    time.sleep(seconds)
    t1, c1 = time.monotonic(), [cpu_seconds(p) for p in pids]
    return [100 * (b - a) / (t1 - t0) for a, b in zip(c0, c1)]


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    window = 3 if quick else 10
    rows = []

    def row(name, value, unit, how):
        rows.append((name, value, unit, how))
        print(f"{name}\t{value}\t{unit}\t{how}", flush=True)

    s = Session(build)
    try:
        shown_times, peaks = [], []

        # Stopped, on the offscreen platform: nothing to click, the program idles as started.
        p, _ = s.start("offscreen")
        time.sleep(2)
        row("cpu stopped, offscreen", f"{cpu_share([p.pid], 2 * window)[0]:.2f}", "% of a core",
            f"QT_QPA_PLATFORM=offscreen TRAZAN_INPUT=demo trazan, /proc/PID/stat over {2 * window} s")
        p.kill()
        p.wait()

        # Stopped, in the X server, at the start rate and at the fastest one.
        p, shown = s.start()
        shown_times.append(shown)
        time.sleep(2)
        row("cpu stopped, 10000/s", f"{cpu_share([p.pid], 2 * window)[0]:.2f}", "% of a core",
            f"Xvfb + xcb, demo input, /proc/PID/stat over {2 * window} s")
        s.click(p, f"ms({RATE_ROW[44100]})")
        time.sleep(2)
        row("cpu stopped, 44100/s", f"{cpu_share([p.pid], 2 * window)[0]:.2f}", "% of a core",
            f"Xvfb + xcb, demo input, \"0.2ms\" clicked, /proc/PID/stat over {2 * window} s")
        peaks.append(peak_rss_kib(p.pid))
        s.quit(p)

        for rate in (44100, 10000, 100):
            p, shown = s.start()
            shown_times.append(shown)
            s.click(p, "ABselect(1)")
            if rate != 10000:
                s.click(p, f"ms({RATE_ROW[rate]})")
            # Long enough for the buffer queued at the (re)opening to complete, so the
            # first running pass takes it at once.
            time.sleep(max(0.5, 1.5 * 200 / rate))
            t_on = s.click(p, "onoff")
            time.sleep(1)
            cpu, xserver = cpu_share([p.pid, s.xvfb.pid], window)
            # Long enough at slow rates for the passes to be counted to a fraction of one.
            rest = max(0.0, (20 if rate <= 200 and not quick else 0) - (time.monotonic() - t_on))
            time.sleep(rest)
            peaks.append(peak_rss_kib(p.pid))
            t_exit = s.quit(p)
            n = p.passes()
            # The first pass takes the buffer completed before the click; the close waits
            # for the buffer in progress, so the program ends when pass n + 1 would have
            # had its buffer: n whole buffer periods after the click.
            per_second = n / (t_exit - t_on)
            ideal = rate / 200
            row(f"cpu running, {rate}/s", f"{cpu:.2f}", "% of a core",
                f"Xvfb + xcb, demo input, B on, ON clicked, /proc/PID/stat over {window} s "
                f"(the X server meanwhile: {xserver:.2f} %)")
            row(f"passes, {rate}/s", f"{100 * per_second / ideal:.1f}", "% of rate/200",
                f"{n} passes in {t_exit - t_on:.2f} s = {per_second:.2f}/s, ideal {ideal:.2f}/s "
                "(TRAZAN_PASS_COUNTER; ON click to exit after WM_DELETE_WINDOW)")

        row("peak resident memory", f"{max(peaks) / 1024:.1f}", "MiB", "VmHWM of /proc/PID/status, largest of the runs")
        row("start to window shown", f"{1000 * statistics.median(shown_times):.0f}", "ms",
            f"fork to MapNotify of \"Trazan\" (bench/xwin.cpp), median of {len(shown_times)} starts")
    finally:
        s.close()

    # Nearly the whole of a 1920 x 1080 screen: zoom 3.5 opens the window at 1868 x 1068
    # pixels, its content filling it, so the clicks land as computed from its width.
    s = Session(build, "1920x1080x24", {"TRAZAN_ZOOM": "3.5"})
    try:
        p, _ = s.start()
        s.click(p, "ABselect(1)")
        s.click(p, f"ms({RATE_ROW[44100]})")
        time.sleep(0.5)
        s.click(p, "onoff")
        time.sleep(1)
        cpu, xserver = cpu_share([p.pid, s.xvfb.pid], window)
        row("cpu running, zoom 3.5 on 1920 x 1080, 44100/s", f"{cpu:.2f}", "% of a core",
            f"Xvfb 1920x1080 + xcb, TRAZAN_ZOOM=3.5 (window {p.width} px wide), demo input, "
            f"B on, \"0.2ms\", ON clicked, /proc/PID/stat over {window} s (the X server meanwhile: {xserver:.2f} %)")
        s.quit(p)
    finally:
        s.close()

    # The tap: a reader of the whole stream (TRAZAN_BENCH_TAP) against none, on the demo
    # input at 44.1 kHz, in turns in one X server; and the pacing of a file whatever its
    # length.
    s = Session(build)
    try:
        closed, opened, wakes, report = [], [], [], ""
        for turn in range(2 if quick else 3):
            for tap in (False, True):
                if tap:
                    s.env["TRAZAN_BENCH_TAP"] = "1"
                cpu, w, log = running_cpu(s, "demo", 44100, window)
                s.env.pop("TRAZAN_BENCH_TAP", None)
                (opened if tap else closed).append(cpu)
                wakes.append(w)
                report = next((l for l in log.splitlines() if l.startswith("trazan: tap")), report)
        a, b = statistics.median(closed), statistics.median(opened)
        row("tap open, cpu over closed, 44100/s", f"{b - a:.2f}", "points of a core",
            f"demo input, B on, \"0.2ms\", ON; median of {len(opened)} runs each, /proc/PID/stat over {window} s: "
            f"closed {a:.2f} %, open {b:.2f} % (TRAZAN_BENCH_TAP, a reader every 0.1 s; {report[8:]})")
        row("capture wakes per buffer, demo 44100/s", f"{max(wakes):.2f}", "per buffer",
            "voluntary_ctxt_switches of the trazan-capture thread over the same windows, the most of them")
        for frames, what in ((1, "one frame"), (2, "two frames"), (768000, "one second")):
            path = os.path.join(s.work, f"f{frames}.wav")
            write_wav(path, 768000, frames)
            cpu, _, _ = running_cpu(s, f"file:{path}", 10000, window)
            row(f"file of {what} at 768 kHz, cpu at 10000/s", f"{cpu:.2f}", "% of a core",
                f"TRAZAN_INPUT=file:PATH (1 kHz, stereo 16 bits), B on, ON; /proc/PID/stat over {window} s")
    finally:
        s.close()


if __name__ == "__main__":
    main()
