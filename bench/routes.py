#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One sound route measured from outside, as a user meets it: the real program in a
private desktop (bench/session.py), worked with the mouse, reading the private sound
server that bench/route.sh started (a test tone playing into it).

  routes.py BUILD_DIR --route=NAME --input=TRAZAN_INPUT --servers="PID ..." [--xoscope]
            [--quick] [--bare]

In order: the server with the tone alone (its CPU and, on PipeWire, the graph's
quantum), then the programs resting; then three rounds (one with --quick) of a 10 s
window each, a second after each ON click, for the route at 44100/s, the demo input
beside it at 44100/s, the route and the demo at 10000/s, and with --xoscope Debian's
xoscope on ALSA "default" at 44100/s, 1 ms/div; then the quantum with the route running,
the passes (ON to OFF clicks), and the completion latency (bench/latency_bench.cpp).
CPU: each thread's time on a core (bench/procfs.py), a share of one core, for the
program, the X server and the sound server's processes; the program is set against the
demo beside it with the X server's share on both sides, as an outsider counts a window's
cost; wake-ups per thread beside it.
Prints bench/figures.py's lines; an input this build or this server cannot give prints
one "n/a" figure with the reason.
"""
import os
import subprocess
import sys
import time

from figures import emit_machine, emit, emit_subject_threads, interleave, log, own_cpu, per_window, ratio, total
from procfs import measure
from session import Session, Trazan, Xoscope, comm, desktop_parts

PROGRAM_RATIO = 1.1  # the route against the demo input beside it
SERVER_POINTS = 0.5  # the server's processes with the program running, over the tone alone
XOSCOPE_RATIO = 0.08


def option(name, default=None):
    for a in sys.argv[2:]:
        if a.startswith(f"--{name}="):
            return a.split("=", 1)[1]
    return default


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


def completion_latency(build, input_name, buffers):
    cmd = [os.path.join(build, "bench", "trazan_latency"), f"--input={input_name}", f"--buffers={buffers}"]
    try:
        lat = subprocess.run(cmd, capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.splitlines()
        us = {k: float(v.split()[0]) for k, v in (line.split(" ", 1) for line in lat[1:])}
        return us, f"{os.path.relpath(cmd[0])} {' '.join(cmd[1:])} ({lat[0]})"
    except (subprocess.TimeoutExpired, ValueError, KeyError, IndexError):
        return None, f"{' '.join(cmd)} gave no figures within 120 s"


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    rounds, window = (1, 5) if quick else (3, 10)
    route = option("route")
    input_name = option("input")
    servers = [int(x) for x in option("servers", "").split()]
    on_pipewire = "PIPEWIRE_RUNTIME_DIR" in os.environ
    label = option("label", route)

    probe = subprocess.run([os.path.join(build, "bench", "trazan_latency"), f"--input={input_name}", "--probe"],
                           capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if probe.returncode != 0:
        reason = (probe.stdout + probe.stderr).strip().splitlines()
        emit(label, "n/a", "", reason[-1] if reason else "no answer")
        return

    s = Session(build, desktop=desktop_parts(sys.argv[2:]))
    where = f"{s.describe()}, TRAZAN_INPUT={input_name}, both channels"
    try:
        alone = measure(servers, window)
        server_alone = alone.group(servers)
        emit(f"{label}: server cpu, tone alone", server_alone, "% of a core",
             f"bench/route.sh: {', '.join(comm(p) for p in servers)} with the test's tone playing, over {window} s")
        q_alone = pipewire_quantum(s.env, s.work) if on_pipewire else None
        if on_pipewire:
            emit(f"{label}: quantum, tone alone", q_alone[0] if q_alone else "n/a", "frames",
                 f"pw-top's driver row, graph at {q_alone[1] if q_alone else '?'} Hz, pacat --latency-msec=200 playing")

        r44 = Trazan(s, f"{label}, 44100/s", 44100, input_name=input_name)
        d44 = Trazan(s, f"{label}: demo beside, 44100/s", 44100)
        r10 = Trazan(s, f"{label}, 10000/s", 10000, input_name=input_name)
        d10 = Trazan(s, f"{label}: demo beside, 10000/s", 10000)
        subjects = [r44, d44, r10, d10]
        xo = None
        if "--xoscope" in sys.argv:
            xo = Xoscope(s, f"{label}: xoscope, 44100/s")
            subjects.append(xo)

        # Resting: long enough for an input to let its stream go.
        time.sleep(2)
        rest = measure([r44.pid] + servers, window)
        emit(f"{label}: program cpu, stopped", rest.cpu[r44.pid], "% of a core",
             f"{where}, \"0.2ms\" clicked, resting, over {window} s", "≤ 0.5 %", rest.cpu[r44.pid] <= 0.5)
        emit(f"{label}: server cpu, program stopped", rest.group(servers), "% of a core",
             f"{where}, the tone playing, over {window} s (tone alone {server_alone:.2f} %)")

        log(f"{label}: {rounds} rounds of {window} s, {len(subjects)} subjects")
        interleave(subjects, rounds, window, lambda _: [s.xvfb.pid] + servers)
        emit_machine(label, subjects)

        quantum = {}
        if on_pipewire:
            for t in (r44, r10):
                t.on()
                quantum[t] = pipewire_quantum(s.env, s.work)
                t.off()
        passes = {t: t.passes_share(t.quit()) for t in (r44, d44, r10, d10)}

        how = (f"bench/route.sh: {where}, ON clicked, {rounds} windows of {window} s a second after the click, "
               f"interleaved with the demo input beside it{' and xoscope' if xo else ''}; /proc/PID/stat")
        cpu = {t: per_window(t, lambda u, t=t: u.cpu[t.pid]) for t in subjects if t is not xo}
        xcpu = {t: per_window(t, lambda u: u.cpu[s.xvfb.pid]) for t in subjects}
        server = {t: per_window(t, lambda u: u.group(servers)) for t in subjects}
        for route_t, demo_t in ((r44, d44), (r10, d10)):
            rate = route_t.rate
            emit(f"{label}: program cpu, {rate}/s", cpu[route_t], "% of a core",
                 f"{how} (X server {xcpu[route_t].median:.2f} %)")
            emit(f"{label}: demo beside, program cpu, {rate}/s", cpu[demo_t], "% of a core", how)
            r = ratio(total(cpu[route_t], xcpu[route_t]), total(cpu[demo_t], xcpu[demo_t]))
            emit(f"{label}: (program + X) / (demo beside + X), {rate}/s", r, "",
                 f"{how}; per-round ratios as the range", f"≤ {PROGRAM_RATIO}", r.median <= PROGRAM_RATIO)
            emit(f"{label}: program cpu / demo beside, alone, {rate}/s", ratio(cpu[route_t], cpu[demo_t]), "",
                 f"{how}; the X server left out")
            emit(f"{label}: X server cpu, {rate}/s", xcpu[route_t], "% of a core", how)
            extra = server[route_t].median - server_alone
            emit(f"{label}: server cpu, {rate}/s", server[route_t], "% of a core",
                 f"{how}; {', '.join(comm(p) for p in servers)}, the tone's client included")
            emit(f"{label}: server cpu over the tone alone, {rate}/s", extra, "points",
                 f"median {server[route_t].median:.2f} % with the program, {server_alone:.2f} % without",
                 f"≤ +{SERVER_POINTS}", extra <= SERVER_POINTS)
            emit(f"{label}: window thread wake-ups, {rate}/s", per_window(route_t, lambda u, t=route_t: u.wakes(
                t.pid, "main")), "/s", f"{how}; the main thread's voluntary switches, /proc/PID/task/PID/status")
            for t in (route_t, demo_t):
                name = "passes" if t is route_t else "demo beside, passes"
                emit(f"{label}: {name}, {rate}/s", passes[t], "% of rate/200",
                     f"counted by the program from each ON click to its OFF click ({t.running_seconds:.1f} s)",
                     *(("≥ 99 %", passes[t] >= 99) if t is route_t else ("", None)))
            if on_pipewire:
                q = quantum.get(route_t)
                want = q_alone[0] if q_alone else None
                emit(f"{label}: quantum, {rate}/s", q[0] if q else "n/a", "frames",
                     f"pw-top's driver row with the program running, graph at {q[1] if q else '?'} Hz",
                     f"= tone alone ({want})", q is not None and want is not None and q[0] == want)

        if xo:
            xo_total = total(own_cpu(xo), xcpu[xo])
            emit(f"{label}: xoscope + X server, 44100/s", xo_total, "% of a core",
                 f"{' '.join(Xoscope.command)} in {s.describe()}, HOME a scratch folder, {rounds} windows of "
                 f"{window} s two seconds after its start" + (f"; ENDED early {xo.ended} times" if xo.ended else ""))
            emit(f"{label}: xoscope, X server alone, 44100/s", xcpu[xo], "% of a core", how)
            for t, name, target in ((r44, "Trazan", True), (d44, "demo beside", False)):
                ours = total(cpu[t], xcpu[t])
                r = ratio(ours, xo_total)
                emit(f"{label}: ({name} + X) / (xoscope + X), 44100/s", r, "",
                     f"({ours.median:.2f} %) / ({xo_total.median:.2f} %), both channels for Trazan; "
                     "per-round ratios as the range",
                     *((f"≤ {XOSCOPE_RATIO}", r.median <= XOSCOPE_RATIO) if target else ("", None)))

        for t in subjects:
            emit_subject_threads(t, "xoscope" if t is xo else "trazan",
                                 {**{p: comm(p) for p in [s.xvfb.pid] + servers}, **s.desktop_pids()})

        lat, cmd = completion_latency(build, input_name, 300 if quick else 1000)
        if lat:
            emit(f"{label}: completion to re-queue, median", lat["median"], "µs", f"{cmd}; 99th {lat['p99']:.0f} µs",
                 "< 1000 µs", lat["median"] < 1000)
            emit(f"{label}: completion to re-queue, worst", lat["worst"], "µs", cmd, "< 5000 µs", lat["worst"] < 5000)
        else:
            emit(f"{label}: completion to re-queue, median", "n/a", "µs", cmd)
    finally:
        s.close()


if __name__ == "__main__":
    main()
