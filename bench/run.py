#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every figure of `make bench`, each against its target, with what produced it.

  bench/run.py BUILD_DIR [--base=BASE_BUILD_DIR] [--quick] [--bare | --desktop=PARTS] [--only=STEP,...]

Figures are reported, never asserted: the verdict column says which targets this
machine met. Each step below is one command that prints bench/figures.py's lines (a
figure with its target and verdict, or one thread's wake-ups); a new figure is a new
script and one line in STEPS. {build}, {base} and {opts} in a command are BUILD_DIR,
BASE_BUILD_DIR and the options given here (--quick: one window of 5 s per subject;
--desktop=bus,wm: the parts of the private desktop, both by default; --bare: neither).
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# name, command
STEPS = [
    ("kernels", ["python3", "bench/kernels.py", "{build}", "{opts}"]),
    ("demo input", ["python3", "bench/program.py", "{build}", "--base={base}", "{opts}"]),
    ("tap and file pacing", ["python3", "bench/tap_figures.py", "{build}", "{opts}"]),
    ("keeping pictures and recordings", ["python3", "bench/keep_figures.py", "{build}", "{opts}"]),
    ("spectrum window", ["python3", "bench/spectrum_figures.py", "{build}", "{opts}"]),
    ("stream trigger", ["python3", "bench/trigger_figures.py", "{build}", "{opts}"]),
    ("Mesures window", ["python3", "bench/measure_figures.py", "{build}", "{opts}"]),
    ("SCPI commands", ["python3", "bench/remote_figures.py", "{build}", "{opts}"]),
    ("PulseAudio native", ["bash", "bench/route.sh", "{build}", "pulse", "--label=PulseAudio native", "--xoscope",
                           "{opts}"]),
    ("PipeWire native", ["bash", "bench/route.sh", "{build}", "pipewire", "--label=PipeWire native", "--xoscope",
                         "{opts}"]),
    ("PulseAudio via ALSA pulse plugin", ["bash", "bench/route.sh", "{build}", "pulse-alsa",
                                          "--label=PulseAudio via ALSA pulse plugin", "{opts}"]),
    ("PipeWire via its ALSA plugin", ["bash", "bench/route.sh", "{build}", "pipewire-alsa",
                                      "--label=PipeWire via its ALSA plugin", "{opts}"]),
    ("pipewire-pulse via ALSA pulse plugin", ["bash", "bench/route.sh", "{build}", "pipewire-pulse-alsa",
                                              "--label=pipewire-pulse via ALSA pulse plugin", "{opts}"]),
    ("ON to picture: demo and file", ["bash", "bench/on_picture.sh", "{build}", "none", "{opts}"]),
    ("ON to picture: PulseAudio", ["bash", "bench/on_picture.sh", "{build}", "pulseaudio", "{opts}"]),
    ("ON to picture: PipeWire", ["bash", "bench/on_picture.sh", "{build}", "pipewire", "{opts}"]),
]


def option(name):
    for a in sys.argv[2:]:
        if a.startswith(f"--{name}="):
            return a.split("=", 1)[1]
    return None


def command(step, build, base, opts):
    out = []
    for word in step:
        if word == "{opts}":
            out += opts
        elif "{base}" in word and not base:
            continue  # no baseline built: the step measures this build alone
        else:
            out.append(word.format(build=build, base=base))
    return out


def shown(cmd):
    return " ".join(w if " " not in w else f"'{w}'" for w in cmd)


def fmt(v):
    if isinstance(v, str) or isinstance(v, int):
        return str(v)
    if v != v or abs(v) == float("inf"):
        return "n/a"
    return f"{v:.0f}" if abs(v) >= 100 else f"{v:.1f}" if abs(v) >= 10 else f"{v:.2f}"


def main():
    build = sys.argv[1]
    base = option("base")
    if base and not os.path.exists(os.path.join(base, "trazan")):
        sys.exit(f"no baseline program in {base}: make bench-base")
    opts = [a for a in sys.argv[2:] if a in ("--quick", "--bare") or a.startswith("--desktop=")]
    only = option("only")
    table, threads = [], []  # figure rows; thread rows
    t_start = time.monotonic()
    for name, step in STEPS:
        if only and name not in only.split(","):
            continue
        cmd = command(step, build, base, opts)
        t0 = time.monotonic()
        print(f"[{time.strftime('%H:%M:%S')}] {name}: {shown(cmd)}", file=sys.stderr, flush=True)
        done = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, text=True)
        rows = 0
        for line in done.stdout.splitlines():
            try:
                d = json.loads(line)
            except ValueError:
                continue
            if "threads" in d:
                threads.append(d)
                continue
            rows += 1
            value = fmt(d["value"])
            if "low" in d:
                value += f" ({fmt(d['low'])}-{fmt(d['high'])})"
            verdict = "" if "ok" not in d else ("met" if d["ok"] else "MISSED")
            table.append((d["figure"], f"{value} {d['unit']}".strip(), d.get("target", ""), verdict, d["how"]))
        if done.returncode != 0 or rows == 0:
            table.append((name, "n/a", "", "", f"{shown(cmd)} ended with {done.returncode} after {rows} figures"))
        print(f"[{time.strftime('%H:%M:%S')}] {name}: {rows} figures in {time.monotonic() - t0:.0f} s",
              file=sys.stderr, flush=True)

    print_table(["figure", "measured (median, range)", "target", "verdict", "how it was measured"], table)
    if threads:
        print()
        print("Wake-ups per second and CPU (% of a core) of each thread, median (range) over the windows:")
    print_table(["subject", "process", "thread", "wake-ups/s", "cpu %"],
                [(d["threads"], d["process"], d["thread"], f"{fmt(d['wakes'][0])} ({fmt(d['wakes'][1])}-"
                  f"{fmt(d['wakes'][2])})", f"{d['cpu'][0]:.2f} ({d['cpu'][1]:.2f}-{d['cpu'][2]:.2f})")
                 for d in threads])
    missed = sum(1 for r in table if r[3] == "MISSED")
    met = sum(1 for r in table if r[3] == "met")
    print(f"\n{met} targets met, {missed} missed; {time.monotonic() - t_start:.0f} s")


def print_table(head, rows):
    if not rows:
        return
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head) - 1)]
    for r in [head] + rows:
        cells = [f"{str(c):<{w}}" for c, w in zip(r, widths)]
        print("  ".join(cells + [str(r[-1])]).rstrip())


if __name__ == "__main__":
    main()
