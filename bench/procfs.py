# SPDX-License-Identifier: GPL-3.0-or-later
"""CPU and wake-ups of processes and of each of their threads, read from /proc as any
outsider can (top, pidstat and perf read the same counters).

  CPU: the time each thread spent on a core, /proc/PID/task/TID/schedstat (in
  nanoseconds, what perf and the scheduler count), added over the threads, as a share of
  one core over the window. utime + stime of /proc/PID/stat come in clock ticks, a
  tenth of a point over 10 s, as coarse as the figures being compared; they stand in
  where schedstat is missing or a thread ended inside the window (its time would be
  lost).
  Wake-ups: voluntary context switches of /proc/PID/task/TID/status, per thread, named
  by /proc/PID/task/TID/comm: a thread that sleeps and is woken once counts one; being
  preempted is not a wake. The thread whose tid is the pid is "main".
  The machine: the share of all its cores busy meanwhile (/proc/stat), which says how
  loaded the machine was by everyone.
"""
import os
import time

TICK = os.sysconf("SC_CLK_TCK")
CORES = os.cpu_count() or 1


def _stat_fields(path):
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """utime + stime of the whole process (every thread), in seconds."""
    fields = _stat_fields(f"/proc/{pid}/stat")
    return (int(fields[11]) + int(fields[12])) / TICK


def _run_seconds(base, fields):
    """Time on a core of one thread: schedstat's nanoseconds, else its ticks."""
    try:
        with open(f"{base}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (FileNotFoundError, IndexError, ValueError):
        return (int(fields[11]) + int(fields[12])) / TICK


def _threads(pid):
    """{tid: (name, wakes, cpu seconds)} of the threads alive now."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        switches += int(line.split()[1])
            fields = _stat_fields(f"{base}/stat")
        except (FileNotFoundError, ProcessLookupError):
            continue  # ended meanwhile
        out[int(tid)] = ("main" if int(tid) == pid else name, switches, _run_seconds(base, fields))
    return out


def _machine_busy():
    with open("/proc/stat") as f:
        v = [int(x) for x in f.readline().split()[1:]]
    idle = v[3] + v[4]  # idle + iowait
    return sum(v[:8]) - idle, sum(v[:8])


class Usage:
    """What a set of processes did over one window.

    cpu[pid]: % of one core; threads[pid]: {label: (wakes per second, % of a core)},
    threads of one name added up; machine: % of all cores busy, everyone's."""

    def __init__(self, cpu, threads, machine, seconds):
        self.cpu, self.threads, self.machine, self.seconds = cpu, threads, machine, seconds

    def group(self, pids):
        return sum(self.cpu.get(p, 0.0) for p in pids)

    def wakes(self, pid, label):
        return self.threads.get(pid, {}).get(label, (0.0, 0.0))[0]


class Window:
    """Started on entry, read on exit:  with Window(pids) as w: ...; w.usage"""

    def __init__(self, pids):
        self.pids = list(dict.fromkeys(pids))

    def __enter__(self):
        self.t0 = time.monotonic()
        self.m0 = _machine_busy()
        self.c0 = {p: cpu_seconds(p) for p in self.pids}
        self.th0 = {p: _threads(p) for p in self.pids}
        return self

    def __exit__(self, *exc):
        if exc[0] is not None:
            return False
        c1 = {p: cpu_seconds(p) for p in self.pids}
        th1 = {p: _threads(p) for p in self.pids}
        m1 = _machine_busy()
        seconds = time.monotonic() - self.t0
        cpu = {}
        threads = {}
        for p in self.pids:
            if th1[p] and set(self.th0[p]) <= set(th1[p]):
                cpu[p] = 100 * sum(secs - self.th0[p].get(tid, ("", 0, 0.0))[2]
                                   for tid, (_, _, secs) in th1[p].items()) / seconds
            else:  # a thread ended meanwhile: only the process's ticks still hold its time
                cpu[p] = 100 * (c1[p] - self.c0[p]) / seconds
            per = {}
            for tid, (name, switches, secs) in th1[p].items():
                _, s0, c0 = self.th0[p].get(tid, (name, 0, 0.0))  # a thread born meanwhile: all of it
                w, c = per.get(name, (0.0, 0.0))
                per[name] = (w + (switches - s0) / seconds, c + 100 * (secs - c0) / seconds)
            threads[p] = per
        busy, total = m1[0] - self.m0[0], m1[1] - self.m0[1]
        self.usage = Usage(cpu, threads, 100 * busy / total if total else 0.0, seconds)
        return False


def measure(pids, seconds):
    """Usage of pids over the next seconds."""
    with Window(pids) as w:
        time.sleep(seconds)
    return w.usage
