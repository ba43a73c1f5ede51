#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole program on the demo input, measured from outside in a private desktop
(bench/session.py) and worked with the mouse as a user would, beside the baseline build
(another commit, built by `make bench-base`) measured in the same rounds:

  program.py BUILD_DIR [--base=BASE_BUILD_DIR] [--quick] [--bare]

Every running figure is the median of three windows of 10 s (one with --quick) with
their range, each window a second after the ON click, the subjects measured in turn
round after round, all on one X server of 1920 x 1080, each raised over the others
while it runs: this build at 44100/s and 10000/s, the baseline at both, this build
zoomed 3.5 times, this build at 44100/s minimised once running. Both channels on.

  CPU: the program's (every thread) and the X server's, share of one core; the ratios
  set the program and the X server together against each other, as an outsider counts
  what a window costs (the program alone beside them);
  wake-ups per second of each thread (voluntary context switches);
  passes: counted by the program (TRAZAN_PASS_COUNTER), over the time from each ON
  click to its OFF click, against rate / 200;
  pictures: the X server's reports of the drawing area's pixels changed
  (bench/xwin.cpp pictures), two seconds after a window;
  the cost of a painted picture and of a pass that paints nothing, the X server's
  share included: from the two rates, CPU = painted x pictures + unpainted x (passes -
  pictures), solved for both;
  a buffer's last frame to its picture on screen (bench/latency_bench.cpp --screen).
Prints bench/figures.py's lines.
"""
import os
import subprocess
import sys
import time

from figures import emit_machine, Spread, emit, emit_subject_threads, interleave, log, per_window, ratio, total
from procfs import measure
from session import Session, Trazan, desktop_parts

HERE = os.path.dirname(os.path.abspath(__file__))
REFRESH_HZ = 60  # Xvfb reports none; the program then repaints at 60 a second


def option(name):
    for a in sys.argv[2:]:
        if a.startswith(f"--{name}="):
            return a.split("=", 1)[1]
    return None


def drawing_area(t):
    """The drawing area's rectangle in the window's pixels: x y width height."""
    left, top, width, height = t.layout["controls"]["ecran"]["rect"]
    scale = t.width / t.layout["client"][0]
    return [round(v * scale) for v in (left, top, width, height)]


def count_pictures(t, seconds=2.0):
    out = subprocess.run([t.session.xwin, "pictures", t.wid, str(seconds), *map(str, drawing_area(t))],
                         env=t.session.env, check=True, capture_output=True, text=True).stdout
    return int(out) / seconds


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def picture_costs(fast, slow):
    """(painted, unpainted) ms of CPU from two rates: each (cpu %, passes/s, pictures/s)."""
    (c1, n1, p1), (c2, n2, p2) = fast, slow
    # c [ms/s] = p * painted + (n - p) * unpainted
    a11, a12, b1 = p1, n1 - p1, 10 * c1
    a21, a22, b2 = p2, n2 - p2, 10 * c2
    det = a11 * a22 - a12 * a21
    if abs(det) < 1e-9:
        return b2 / a21 if a21 else float("nan"), float("nan")
    return (b1 * a22 - a12 * b2) / det, (a11 * b2 - a21 * b1) / det


def screen_latency(session, build, rate, buffers):
    cmd = [os.path.join(build, "bench", "trazan_latency"), "--input=demo", f"--rate={rate}", f"--buffers={buffers}",
           "--screen"]
    done = subprocess.run(cmd, env=session.env, capture_output=True, text=True, timeout=120)
    lines = done.stdout.splitlines()
    values = dict(line.split(" ", 1) for line in lines[1:] if " " in line)  # "median 3094.8 us" ...
    return {k: float(v.split()[0]) for k, v in values.items()}, " ".join(
        [os.path.relpath(cmd[0])] + cmd[1:]), lines[0] if lines else done.stderr.strip()


def main():
    build = sys.argv[1]
    base = option("base")
    quick = "--quick" in sys.argv
    desktop = desktop_parts(sys.argv[2:])
    rounds, window = (1, 5) if quick else (3, 10)

    s = Session(build, "1920x1080x24", desktop)
    try:
        cur44 = Trazan(s, "this build, 44100/s", 44100)
        cur10 = Trazan(s, "this build, 10000/s", 10000)
        olds = []
        if base:
            base44 = Trazan(s, "baseline, 44100/s", 44100, build=base)
            base10 = Trazan(s, "baseline, 10000/s", 10000, build=base)
            olds = [base44, base10]
        hidden = Trazan(s, "this build, 44100/s, minimised", 44100, minimised=True)
        # Zoom 3.5 opens the window at 1868 x 1068 pixels, nearly the whole screen: over
        # the others, which rest meanwhile, while it runs.
        zoom = Trazan(s, "this build, zoom 3.5, 44100/s", 44100, env={"TRAZAN_ZOOM": "3.5"}, place=False)
        where = s.describe()

        # All of them resting, the stream let go after the last pass.
        time.sleep(1)
        rest = measure([cur44.pid] + [t.pid for t in olds], window)
        emit("demo, stopped: program cpu", rest.cpu[cur44.pid], "% of a core",
             f"{where}, TRAZAN_INPUT=demo, B on, \"0.2ms\" clicked, /proc/PID/stat over {window} s",
             "≤ 0.5 %", rest.cpu[cur44.pid] <= 0.5)

        pictures = {}

        def note_pictures(t):
            def after(r):
                if r == 0:
                    pictures[t] = count_pictures(t)
            return after

        subjects = [cur44] + olds[:1] + [zoom, cur10] + olds[1:] + [hidden]
        for t in subjects:
            if t is not hidden:
                t.after_window = note_pictures(t)
        log(f"demo input: {rounds} rounds of {window} s, {len(subjects)} subjects")
        interleave(subjects, rounds, window, lambda t: [t.session.xvfb.pid])
        emit_machine("demo input", subjects)

        peak = max(peak_rss_kib(t.pid) for t in (cur44, cur10, zoom))
        passes = {t: t.passes_share(t.quit()) for t in subjects}
        cpu = {t: per_window(t, lambda u, t=t: u.cpu[t.pid]) for t in subjects}
        xcpu = {t: per_window(t, lambda u, t=t: u.cpu[t.session.xvfb.pid]) for t in subjects}
        both = {t: total(cpu[t], xcpu[t]) for t in subjects}
        main_wakes = {t: per_window(t, lambda u, t=t: u.wakes(t.pid, "main")) for t in subjects}
        # The demo is paced by the capture loop's thread; in builds before that loop, by a
        # thread with no name of its own, the program's other "trazan" thread.
        pacing = {t: per_window(t, lambda u, t=t: u.wakes(t.pid, "trazan-capture") or u.wakes(t.pid, "trazan"))
                  for t in subjects}
        def how_of(t):
            return (f"bench/program.py: {t.session.describe()}, TRAZAN_INPUT=demo, B on, ON clicked, {rounds} "
                    f"windows of {window} s a second after the click, interleaved with the other subjects; /proc")
        how = how_of(cur44)

        for t in subjects:
            emit(f"demo, {t.label}: program cpu", cpu[t], "% of a core",
                 f"{how_of(t)} (X server meanwhile {xcpu[t].median:.2f} %)")
            emit(f"demo, {t.label}: X server cpu", xcpu[t], "% of a core", how_of(t))
        if olds:
            emit("demo 44100/s: this build / baseline, program + X server cpu", ratio(both[cur44], both[base44]), "",
                 f"{how}; baseline {os.path.relpath(base)}, per-round ratios as the range", "≤ 0.4",
                 both[cur44].median / both[base44].median <= 0.4)
            emit("demo 44100/s: this build / baseline, program cpu alone", ratio(cpu[cur44], cpu[base44]), "",
                 f"{how}; baseline {os.path.relpath(base)}")
            emit("demo 10000/s: this build / baseline, program + X server cpu", ratio(both[cur10], both[base10]), "",
                 f"{how}; baseline {os.path.relpath(base)}")
        emit("demo 44100/s: minimised / shown, program + X server cpu", ratio(both[hidden], both[cur44]), "",
             f"{how}; minimised once running ({'openbox' if s.wm else 'unmapped'}): the readouts go on, no picture "
             f"is drawn; window thread {main_wakes[hidden].median:.0f} wakes a second against {main_wakes[cur44].median:.0f}")
        for t in subjects:
            limit = t.rate / 200
            emit(f"demo, {t.label}: window thread wake-ups", main_wakes[t], "/s",
                 f"{how}; voluntary switches of the main thread, /proc/PID/task/PID/status",
                 *(("≤ 70", main_wakes[t].median <= 70) if t is cur44 else ("", None)))
            emit(f"demo, {t.label}: pacing thread wake-ups", pacing[t], "/s",
                 f"{how}; the demo's pacing thread (\"trazan-capture\", in older builds \"trazan\")",
                 *((f"≤ {limit:g}", pacing[t].median <= limit) if t in (cur44, cur10) else ("", None)))
            emit(f"demo, {t.label}: passes", passes[t], "% of rate/200",
                 f"counted by the program from each ON click to its OFF click ({t.running_seconds:.1f} s)",
                 *(("≥ 97 %", passes[t] >= 97) if t in (cur44, cur10) else ("", None)))
        for t in subjects:
            if t in pictures:
                emit(f"demo, {t.label}: pictures", pictures[t], "/s",
                     f"bench/xwin.cpp pictures WINDOW 2 (the drawing area's flushes), after the first window")

        # The two-rate difference, for this build and the baseline.
        costs = {}
        for name, fast, slow in [("this build", cur44, cur10)] + ([("baseline", base44, base10)] if olds else []):
            if fast not in pictures or slow not in pictures:
                continue
            figs = [(both[t].median, passes[t] / 100 * t.rate / 200, pictures[t]) for t in (fast, slow)]
            painted, unpainted = picture_costs(*figs)
            costs[name] = painted
            detail = "; ".join(f"{t.rate}/s: {c:.2f} % at {n:.1f} passes and {p:.1f} pictures a second"
                               for t, (c, n, p) in zip((fast, slow), figs))
            emit(f"demo, {name}: cpu per painted picture, X server included", painted, "ms", f"bench/program.py: the two-rate difference "
                 f"(cpu = painted x pictures + unpainted x other passes, both rates): {detail}")
            emit(f"demo, {name}: cpu per pass not painted, X server included", unpainted, "ms", "bench/program.py: the same two equations")
        if "this build" in costs and "baseline" in costs:
            limit = costs["baseline"] / 3
            emit("demo: painted picture, this build / baseline", costs["this build"] / costs["baseline"], "",
                 f"bench/program.py: the two costs above (the issue measured 0.65 ms before)", "≤ 1/3",
                 costs["this build"] <= limit)

        emit("zoom 3.5 on 1920 x 1080 / designed size, 44100/s, program + X server cpu", ratio(both[zoom], both[cur44]),
             "", f"{how}; TRAZAN_ZOOM=3.5 (window {zoom.width} px wide), the same X server", "≤ 1.3",
             both[zoom].median / both[cur44].median <= 1.3)
        emit("zoom 3.5 / designed size, 44100/s, program cpu alone", ratio(cpu[zoom], cpu[cur44]), "",
             f"{how}; the same windows")

        for t in subjects:
            emit_subject_threads(t, "trazan", {t.session.xvfb.pid: "Xvfb", **t.session.desktop_pids()})

        frame_ms = 1000 / REFRESH_HZ
        for rate, buffers in ((44100, 300 if quick else 1000), (10000, 100 if quick else 300)):
            lat, cmd, head = screen_latency(s, build, rate, buffers)
            if "median" not in lat:
                emit(f"demo {rate}/s: buffer's last frame to its picture on screen, median", "n/a", "ms",
                     f"{cmd}: {head}")
                continue
            how = (f"{cmd} in {where} ({head}); 99th {lat['p99'] / 1000:.1f} ms, worst {lat['worst'] / 1000:.1f} ms, "
                   f"paint to pixels {lat['paint'] / 1000:.2f} ms, {lat['pictures']:.0f} pictures, "
                   f"{lat['unseen']:.0f} not seen")
            limit = frame_ms + 1
            emit(f"demo {rate}/s: buffer's last frame to its picture on screen, median", lat["median"] / 1000, "ms",
                 how, *((f"≤ {limit:.1f} ms", lat["median"] / 1000 <= limit) if rate == 44100 else ("", None)))

        emit("demo: peak resident memory", peak / 1024, "MiB", "VmHWM of /proc/PID/status, largest of this build's")
        shown = Spread([t.shown for t in (cur44, cur10, zoom)])
        emit("demo: start to window shown", 1000 * shown.median, "ms",
             f"fork to the window's MapNotify (bench/xwin.cpp launch), median of {len(shown.values)} starts, {where}")
    finally:
        s.close()


if __name__ == "__main__":
    main()
