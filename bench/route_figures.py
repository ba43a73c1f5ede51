# SPDX-License-Identifier: GPL-3.0-or-later
"""The sound routes of `make bench`: each measured by bench/route.sh in its own private
server, then judged against its targets. Every target is a ratio or a bound within the
run (this machine's absolute figures drift from day to day); a route whose input this
build lacks, or whose server does not answer, shows "n/a" and fails nothing."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# route, label, kind: "demo" is the reference, "native" a sound server's own client
# library, "alsa" a server through an ALSA plugin.
ROUTES = [
    ("demo", "demo input", "demo"),
    ("pulse-alsa", "PulseAudio via ALSA pulse plugin", "alsa"),
    ("pulse", "PulseAudio native", "native"),
    ("pipewire", "PipeWire native", "native"),
    ("pipewire-alsa", "PipeWire via its ALSA plugin", "alsa"),
    ("pipewire-pulse-alsa", "pipewire-pulse via ALSA pulse plugin", "alsa"),
]
PROGRAM_RATIO = {"native": 1.1, "alsa": 1.5}
# Half of what the PulseAudio server spent before its client was reworked (44.1k, 10k).
SERVER_RUNNING = {44100: 6.5 / 2, 10000: 5.7 / 2}
SERVER_STOPPED_POINTS = 0.3
XOSCOPE_RATIO = 0.2
RATES = (44100, 10000)


def run_route(build, route, quick):
    """{figure: (value, unit, how)}, or {"n/a": reason}."""
    cmd = ["bash", os.path.join(HERE, "route.sh"), build, route] + (["--quick"] if quick else [])
    done = subprocess.run(cmd, capture_output=True, text=True)
    figures = {}
    for line in done.stdout.splitlines():
        f = line.split("\t")
        if f[0] == "n/a":
            return {"n/a": f[1] if len(f) > 1 else "no answer"}
        if len(f) == 4:
            figures[f[0]] = (f[1], f[2], f[3])
    if done.returncode != 0 or not figures:
        tail = (done.stderr.strip().splitlines() or ["no output"])[-1]
        return {"n/a": f"bench/route.sh {route} ended with {done.returncode}: {tail}"}
    return figures


def number(figures, name):
    try:
        return float(figures[name][0])
    except (KeyError, ValueError):
        return None


def route_rows(all_figures, add):
    """Adds every route's figures, with their targets, to run.py's table."""
    demo = all_figures.get("demo", {})
    for route, label, kind in ROUTES:
        f = all_figures[route]
        cmd = f"bench/route.sh BUILD {route}"
        if "n/a" in f:
            add(label, "n/a", "", "", None, f"{cmd}: {f['n/a']}")
            continue

        def fig(name, target="", ok=None, shown=None):
            value, unit, how = f[name]
            add(f"{label}: {name}", shown or value, "" if shown else unit, target, ok, f"{cmd}: {how}")

        v = number(f, "program cpu, stopped")
        fig("program cpu, stopped", "≤ 0.5 %", v <= 0.5)
        for rate in RATES:
            name = f"program cpu, {rate}/s"
            # Against the demo input measured right after in the same session, when there is one.
            beside = number(f, f"demo beside, {name}")
            v, ref = number(f, name), beside if beside is not None else number(demo, name)
            if kind == "demo" or ref is None:
                fig(name)
            else:
                limit = PROGRAM_RATIO[kind]
                ratio = v / ref if ref > 0 else float("inf")
                fig(name, f"≤ {limit} x demo", ratio <= limit,
                    f"{v:.2f} % of a core ({ratio:.2f} x demo{' beside, ' + format(ref, '.2f') + ' %' if beside is not None else ''})")
        if "server cpu, no client" in f:
            none = number(f, "server cpu, no client")
            fig("server cpu, no client")
            v = number(f, "server cpu, stopped")
            fig("server cpu, stopped", f"≤ no client + {SERVER_STOPPED_POINTS}",
                v <= none + SERVER_STOPPED_POINTS, f"{v:.2f} % of a core ({v - none:+.2f})")
            for rate in RATES:
                v = number(f, f"server cpu, {rate}/s")
                fig(f"server cpu, {rate}/s", f"≤ {SERVER_RUNNING[rate]:.2f} %", v <= SERVER_RUNNING[rate])
        for rate in RATES:
            if f"passes, {rate}/s" in f:
                fig(f"passes, {rate}/s", "≥ 97 %", number(f, f"passes, {rate}/s") >= 97)
        if "quantum, default" in f:
            default = number(f, "quantum, default")
            for rate in RATES:
                q = number(f, f"quantum, {rate}/s")
                if rate > 10000:
                    fig(f"quantum, {rate}/s", "≥ 256", q is not None and q >= 256)
                else:
                    fig(f"quantum, {rate}/s", f"= default ({default:.0f})", q is not None and q == default)
        if "latency, median" in f:
            v = number(f, "latency, median")
            fig("latency, median", "< 1 ms", v is not None and v < 1000)
            if "latency, worst" in f:
                fig("latency, worst", "< 5 ms", number(f, "latency, worst") < 5000)

    # Beside the peer users would pick instead, on the same PulseAudio input.
    xo = all_figures.get("xoscope", {})
    if "n/a" in xo or not xo:
        add("xoscope", "n/a", "", "", None, f"bench/route.sh BUILD xoscope: {xo.get('n/a', 'not run')}")
        return
    peer = number(xo, "xoscope cpu, 44100/s") + number(xo, "xoscope X server cpu, 44100/s")
    add("xoscope + X server, 44100/s", f"{peer:.2f}", "% of a core", "", None,
        f"bench/route.sh BUILD xoscope: {xo['xoscope cpu, 44100/s'][2]}")
    for route, label, kind in ROUTES:
        f = all_figures[route]
        if route not in ("demo", "pulse-alsa", "pulse") or "n/a" in f:
            continue
        ours = number(f, "program cpu, 44100/s") + number(f, "X server cpu, 44100/s")
        ratio = ours / peer if peer > 0 else float("inf")
        target = "" if kind == "demo" else f"≤ {XOSCOPE_RATIO}"
        add(f"(Trazan + X) / (xoscope + X), {label}", f"{ratio:.2f}", "", target,
            None if kind == "demo" else ratio <= XOSCOPE_RATIO,
            f"({ours:.2f} %) / ({peer:.2f} %), both channels for Trazan, 44100/s")


def route_summary(all_figures):
    """One line per route, every figure of it, for reading side by side."""
    head = ["route", "prog stop", "prog 44.1k", "prog 10k", "server none/stop/44.1k/10k", "X 44.1k",
            "passes 44.1k/10k", "quantum 44.1k/10k", "latency median"]
    rows = []
    for route, label, _ in ROUTES:
        f = all_figures[route]
        if "n/a" in f:
            rows.append([label] + ["n/a"] * (len(head) - 2) + [""])
            continue

        def g(name, suffix=""):
            return f[name][0] + suffix if name in f else "-"
        rows.append([
            label, g("program cpu, stopped", " %"), g("program cpu, 44100/s", " %"), g("program cpu, 10000/s", " %"),
            "/".join(g(n) for n in ("server cpu, no client", "server cpu, stopped", "server cpu, 44100/s",
                                    "server cpu, 10000/s")) + (" %" if "server cpu, stopped" in f else ""),
            g("X server cpu, 44100/s", " %"),
            f"{g('passes, 44100/s')}/{g('passes, 10000/s')} %",
            f"{g('quantum, 44100/s')}/{g('quantum, 10000/s')}",
            g("latency, median", " µs")])
    return head, rows
