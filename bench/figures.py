# SPDX-License-Identifier: GPL-3.0-or-later
"""What a bench script prints for bench/run.py, one JSON object a line:

  {"figure": NAME, "value": V, "low": L, "high": H, "unit": U, "target": T, "ok": B, "how": H}
      a figure: the median of its windows with their spread (low, high; absent for a
      single reading), its target as text and whether it was met (absent: no target)
  {"threads": SUBJECT, "process": P, "thread": T, "wakes": [median, low, high], "cpu": [...]}
      one thread's wake-ups per second and CPU, for the table of every thread

and the measuring of several subjects in turn, over the same rounds of windows."""
import json
import statistics
import sys
import time

from procfs import Window


class Spread:
    """A figure over several windows, in the order they were taken: its median and range."""

    def __init__(self, values, median=None):
        self.values = list(values)
        self._median = median

    @property
    def median(self):
        if self._median is not None:
            return self._median
        return statistics.median(self.values) if self.values else float("nan")

    @property
    def low(self):
        return min(self.values) if self.values else float("nan")

    @property
    def high(self):
        return max(self.values) if self.values else float("nan")


def ratio(a, b):
    """a / b: the ratio of the medians, with the range of the rounds' own ratios."""
    per_round = [x / y if y else float("inf") for x, y in zip(a.values, b.values)]
    return Spread(per_round, a.median / b.median if b.median else float("inf"))


def total(*spreads):
    """The sum of figures taken in the same windows, window by window."""
    return Spread([sum(v) for v in zip(*(s.values for s in spreads))])


def emit(figure, value, unit, how, target="", ok=None):
    """Prints one figure; value a Spread, a number or a text (n/a)."""
    line = {"figure": figure, "unit": unit, "how": how, "target": target}
    if isinstance(value, Spread):
        line["value"] = value.median
        if len(value.values) > 1:
            line["low"], line["high"] = value.low, value.high
    else:
        line["value"] = value
    if ok is not None:
        line["ok"] = bool(ok)
    print(json.dumps(line, ensure_ascii=False), flush=True)


def emit_threads(subject, process, thread, wakes, cpu):
    print(json.dumps({"threads": subject, "process": process, "thread": thread,
                      "wakes": [wakes.median, wakes.low, wakes.high],
                      "cpu": [cpu.median, cpu.low, cpu.high]}, ensure_ascii=False), flush=True)


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def interleave(subjects, rounds, seconds, watched):
    """Each round measures every subject in turn, one window each: running it (on),
    letting it settle, then the window over its own pids and the watched ones (the X
    server, the sound server...), then off. Every subject gets `rounds` windows, spread
    over the same minutes, so a drift of the machine touches all alike; every other
    round goes the other way, so that no subject always follows the same one.
    A subject: .label, .on(), .off(), .pids(), .settle, .windows (a list, appended to)."""
    for r in range(rounds):
        for s in (subjects if r % 2 == 0 else subjects[::-1]):
            s.on()
            time.sleep(s.settle)
            own = s.pids()
            with Window(own + [p for p in watched(s)]) as w:
                time.sleep(seconds)
            w.usage.own = own
            s.windows.append(w.usage)
            after = getattr(s, "after_window", None)
            if after:
                after(r)
            s.off()
        log(f"round {r + 1} of {rounds}: " + ", ".join(
            f"{s.label} {s.windows[-1].group(s.windows[-1].own):.2f} %" for s in subjects))


def emit_machine(label, subjects):
    """How busy the whole machine was, everyone's work, over the subjects' windows."""
    busy = Spread([u.machine for s in subjects for u in s.windows])
    emit(f"{label}: the machine's cores busy meanwhile", busy, "% of all",
         "/proc/stat over every window of the step, every process's work (a quiet machine: a few %)")


def per_window(subject, f):
    """Spread of f(usage) over the subject's windows."""
    return Spread([f(u) for u in subject.windows])


def own_cpu(subject):
    """The subject's own processes' CPU, window by window (a subject started anew for each
    window has a new pid each time)."""
    return per_window(subject, lambda u: u.group(u.own))


def emit_subject_threads(subject, name, others):
    """Every thread of the subject's own process (called name) and of the others
    {pid: name}, over the subject's windows; threads that did next to nothing are left out."""
    def of(u, pid):
        return u.threads.get(u.own[0] if pid is None else pid, {})

    for pid, process in [(None, name)] + list(others.items()):
        labels = sorted({t for u in subject.windows for t in of(u, pid)})
        for t in labels:
            wakes = per_window(subject, lambda u: of(u, pid).get(t, (0.0, 0.0))[0])
            cpu = per_window(subject, lambda u: of(u, pid).get(t, (0.0, 0.0))[1])
            if wakes.high >= 0.5 or cpu.high >= 0.05:
                emit_threads(subject.label, process, t, wakes, cpu)
