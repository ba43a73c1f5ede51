#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One sound route measured from outside, as a user meets it: the real program in a
private X server (bench/program.py's Session), worked with the mouse, reading the
private sound server that bench/route.sh started.

  routes.py BUILD_DIR --input=TRAZAN_INPUT --servers="PID ..." [--peer=xoscope] [--quick]

CPU is utime + stime from /proc/PID/stat as a share of one core, for the program, the
X server and the sound server's processes together. In order:
  the server with no client; the program stopped (B on, 44100/s chosen, resting);
  ON clicked after that rest and measured from the click (not once settled), then the
  graph's quantum (PipeWire) and the passes; a new program at 10000/s the same way;
  the completion latency (bench/latency_bench.cpp) at 44100/s.
With --peer=xoscope, Debian's xoscope on ALSA "default" at 44100/s, 1 ms/div instead.
Prints one line per figure: name<TAB>value<TAB>unit<TAB>how; an input this build or
this server cannot give prints "n/a<TAB>reason" alone.
"""
import os
import subprocess
import sys
import time

from program import RATE_ROW, Session, cpu_seconds


def option(name, default=None):
    for a in sys.argv[2:]:
        if a.startswith(f"--{name}="):
            return a.split("=", 1)[1]
    return default


def cpu_shares(groups, seconds):
    """Per group of pids, their CPU time over the next seconds as a percentage of one core."""
    def total(pids):
        return sum(cpu_seconds(p) for p in pids)
    t0, c0 = time.monotonic(), [total(g) for g in groups]
    time.sleep(seconds)
    t1, c1 = time.monotonic(), [total(g) for g in groups]
    return [100 * (b - a) / (t1 - t0) for a, b in zip(c0, c1)]


def pipewire_quantum(env, work):
    """(quantum, rate) of the running graph that has followers, read off pw-top's screen
    (0.3.65's pw-top has no batch mode: it runs in a private tmux, its screen read after
    a refresh or more)."""
    sock = os.path.join(work, "tmux")
    subprocess.run(["tmux", "-S", sock, "new-session", "-d", "-x", "200", "-y", "50", "pw-top"], env=env, check=True)
    try:
        # A loaded machine may take more than one refresh to show the graph.
        for _ in range(5):
            time.sleep(1.5)
            screen = subprocess.run(["tmux", "-S", sock, "capture-pane", "-p", "-t", "0"], env=env, check=True,
                                    capture_output=True, text=True).stdout
            driver = None
            for line in screen.splitlines():
                f = line.split()
                if len(f) < 4 or not f[1].isdigit():
                    continue
                if "+" in f:
                    if driver and driver[0] == "R" and driver[2] != "0":
                        return int(driver[2]), int(driver[3])
                else:
                    driver = f
    finally:
        subprocess.run(["tmux", "-S", sock, "kill-server"], env=env, stderr=subprocess.DEVNULL)
    return None


def default_quantum(env):
    out = subprocess.run(["pw-metadata", "-n", "settings", "0", "clock.quantum"], env=env, capture_output=True,
                         text=True).stdout
    for word in out.split():
        if word.startswith("value:"):
            return int(word.split(":")[1].strip("'"))
    return None


def stopped_at(s, rate, input_name=None):
    """A new program, both channels on, at rate (the start rate or the fastest), after a
    rest long enough for an input to let its stream go."""
    p, _ = s.start(input_name=input_name)
    s.click(p, "ABselect(1)")
    if rate == 44100:
        s.click(p, f"ms({RATE_ROW[44100]})")
    time.sleep(2)
    return p


def running(s, p, rate, servers, window, quantum):
    """From the ON click: CPU over the window, the quantum, the passes at the close."""
    t_on = s.click(p, "onoff")
    cpu, xserver, server = cpu_shares([[p.pid], [s.xvfb.pid], servers], window)
    q = pipewire_quantum(s.env, s.work) if quantum else None
    t_exit = s.quit(p)
    n = p.passes()
    return cpu, xserver, server, q, n, t_exit - t_on


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    window = 3 if quick else 10
    input_name = option("input")
    servers = [int(x) for x in option("servers", "").split()]
    peer = option("peer")
    on_pipewire = "PIPEWIRE_RUNTIME_DIR" in os.environ and bool(servers)

    def row(name, value, unit, how):
        print(f"{name}\t{value}\t{unit}\t{how}", flush=True)

    if not peer:
        probe = subprocess.run([os.path.join(build, "bench", "trazan_latency"), f"--input={input_name}", "--probe"],
                               capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if probe.returncode != 0:
            reason = (probe.stdout + probe.stderr).strip().splitlines()
            print(f"n/a\t{reason[-1] if reason else 'no answer'}")
            return

    s = Session(build, input_name=input_name or "demo", private_runtime=not servers)
    try:
        if servers:
            (none,) = cpu_shares([servers], window)
            row("server cpu, no client", f"{none:.2f}", "% of a core", f"server pids {' '.join(map(str, servers))}")
        if peer == "xoscope":
            home = os.path.join(s.work, "home")
            os.mkdir(home)
            # No session bus: GTK would otherwise start one of its own and leave it behind.
            env = dict(s.env, HOME=home, DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
            cmd = ["xoscope", "-A", "default", "-D", "ALSA", "-o", "rate=44100", "-s", "1/1"]
            log = open(os.path.join(s.work, "xoscope.log"), "w")
            x = subprocess.Popen(cmd, env=env, stdout=log, stderr=log)
            s.procs.append(x)
            time.sleep(2)
            cpu, xserver, server = cpu_shares([[x.pid], [s.xvfb.pid], servers], window)
            alive = x.poll() is None
            how = f"{' '.join(cmd)} in Xvfb, HOME scratch, /proc/PID/stat over {window} s" + (
                "" if alive else " (xoscope ENDED: see its log)")
            row("xoscope cpu, 44100/s", f"{cpu:.2f}", "% of a core", how)
            row("xoscope X server cpu, 44100/s", f"{xserver:.2f}", "% of a core", how)
            row("xoscope server cpu, 44100/s", f"{server:.2f}", "% of a core", how)
            return

        # Stopped: both channels and the fastest rate chosen, then a rest long enough for
        # an input to let its stream go; ON then comes after that rest.
        p = stopped_at(s, 44100)
        cpu, server = cpu_shares([[p.pid], servers], window)
        how = f"TRAZAN_INPUT={input_name}, Xvfb + xcb, B on, \"0.2ms\" clicked, 2 s rest, /proc/PID/stat over {window} s"
        row("program cpu, stopped", f"{cpu:.2f}", "% of a core", how)
        if servers:
            row("server cpu, stopped", f"{server:.2f}", "% of a core", how)

        if on_pipewire:
            row("quantum, default", str(default_quantum(s.env)), "samples", "pw-metadata -n settings 0 clock.quantum")
        for rate in (44100, 10000):
            if rate != 44100:
                p = stopped_at(s, rate)
            cpu, xserver, server, q, n, span = running(s, p, rate, servers, window, on_pipewire)
            how = (f"TRAZAN_INPUT={input_name}, Xvfb + xcb, B on, from the ON click, /proc/PID/stat over "
                   f"{window} s")
            row(f"program cpu, {rate}/s", f"{cpu:.2f}", "% of a core", how)
            row(f"X server cpu, {rate}/s", f"{xserver:.2f}", "% of a core", how)
            if servers:
                row(f"server cpu, {rate}/s", f"{server:.2f}", "% of a core", how)
            ideal = rate / 200
            if n is not None:
                row(f"passes, {rate}/s", f"{100 * n / span / ideal:.1f}", "% of rate/200",
                    f"{n} passes in {span:.2f} s = {n / span:.2f}/s, ideal {ideal:.2f}/s (ON click to exit)")
            if on_pipewire:
                row(f"quantum, {rate}/s", str(q[0]) if q else "n/a", "samples",
                    f"pw-top's driver row after the CPU window, graph at {q[1] if q else '?'} Hz")
            if servers:
                # The demo input at once, the same way in the same X server: this machine's
                # figures drift within minutes, so the ratio is taken against this one.
                p = stopped_at(s, rate, "demo")
                cpu = running(s, p, rate, servers, window, False)[0]
                row(f"demo beside, program cpu, {rate}/s", f"{cpu:.2f}", "% of a core",
                    f"TRAZAN_INPUT=demo right after, Xvfb + xcb, B on, from the ON click, /proc/PID/stat over {window} s")

        buffers = 300 if quick else 1000
        cmd = [os.path.join(build, "bench", "trazan_latency"), f"--input={input_name}", f"--buffers={buffers}"]
        try:
            lat = subprocess.run(cmd, capture_output=True, text=True, timeout=120,
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.splitlines()
            values = dict(line.split(" ", 1) for line in lat[1:])
            us = {k: float(v.split()[0]) for k, v in values.items()}
            how = f"{os.path.relpath(cmd[0])} {' '.join(cmd[1:])} ({lat[0]}); 99th {us['p99']:.0f} µs"
            row("latency, median", f"{us['median']:.0f}", "µs", how)
            row("latency, worst", f"{us['worst']:.0f}", "µs", how)
        except (subprocess.TimeoutExpired, ValueError, KeyError, IndexError):
            row("latency, median", "n/a", "µs", f"{' '.join(cmd)} gave no figures within 120 s")
    finally:
        s.close()


if __name__ == "__main__":
    main()
