#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The SCPI command socket's figures, as bench/figures.py's lines:

  bench/remote_figures.py BUILD_DIR [--quick] [--bare | --desktop=PARTS]

The program on the demo input, both channels, 44100/s, ON, with --listen=0, in a
private desktop. One client asks ":MEAS:READ? CHAN1" 1000 times a second, each as soon
as a millisecond has passed since the last was sent and its reply is in (as a script
polling a readout would), for a window, then asks nothing for a window, in turn:
- a query's reply: the time from its line leaving the client to its reply read back,
  median and the slowest, over every query of the querying windows;
- the program's CPU while queried, less its CPU in the quiet windows beside;
- the floor under that: a bare server that answers each line with poll, recv and send
  and nothing else (bench/loopback_echo.cpp), at the same pace.
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import time

from figures import Spread, emit, log
from procfs import Window
from session import Session, Trazan, desktop_parts

QUERY = b":MEAS:READ? CHAN1\n"
RATE = 1000  # queries a second


def port_of(t):
    for _ in range(100):
        t.program.log.flush()
        t.program.log.seek(0)
        m = re.search(r"trazan: SCPI commands on .*, port (\d+),", t.program.log.read())
        if m:
            return int(m.group(1))
        time.sleep(0.05)
    sys.exit("the program does not say where it listens")


def query_for(sock, seconds, times):
    """Queries at RATE for seconds; appends each round trip, in ms, to times."""
    f = sock.makefile("rb")
    start = time.monotonic()
    due = start
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now < due:
            time.sleep(due - now)
        due += 1 / RATE
        t0 = time.perf_counter()
        sock.sendall(QUERY)
        reply = f.readline()
        times.append(1000 * (time.perf_counter() - t0))
        if not reply.startswith(b'"F='):  # the readout, or the echo's fixed one
            sys.exit(f"the reply was {reply!r}")


class Echo:
    """The bare echo server, connected, to be queried in the same rounds as the program."""

    def __init__(self, build):
        self.proc = subprocess.Popen([os.path.join(build, "bench", "trazan_loopback_echo")], stdout=subprocess.PIPE,
                                     text=True)
        port = int(self.proc.stdout.readline().split()[1])
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def window(self, seconds):
        with Window([self.proc.pid]) as w:
            query_for(self.sock, seconds, [])
        return w.usage.group([self.proc.pid])

    def close(self):
        self.sock.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    build, quick = sys.argv[1], "--quick" in sys.argv
    window = 5 if quick else 8
    rounds = 1 if quick else 3
    s = Session(build, desktop=desktop_parts(sys.argv))
    echo = Echo(build)
    echoed = []
    try:
        t = Trazan(s, "remote", 44100, args=["--listen=0", f"--listen-folder={s.work}"])
        t.on()
        time.sleep(t.settle)
        sock = socket.create_connection(("127.0.0.1", port_of(t)))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        quiet, queried, times, asked = [], [], [], []
        with Window(t.pids()) as w:
            time.sleep(window)
        quiet.append(w.usage.group(t.pids()))
        for r in range(rounds):
            before = len(times)
            with Window(t.pids()) as w:
                query_for(sock, window, times)
            queried.append(w.usage.group(t.pids()))
            asked.append((len(times) - before) / w.usage.seconds)
            with Window(t.pids()) as w:
                time.sleep(window)
            quiet.append(w.usage.group(t.pids()))
            echoed.append(echo.window(window))
            log(f"round {r + 1}: quiet {quiet[-2]:.2f} %, queried {queried[-1]:.2f} %, "
                f"{asked[-1]:.0f} queries a second, median {statistics.median(times[before:]):.2f} ms; "
                f"the bare echo {echoed[-1]:.2f} %")
        sock.close()
        t.off()
        t.quit()
    finally:
        echo.close()
        s.close()

    how = (f"bench/remote_figures.py: {len(times)} queries of {QUERY.decode().strip()} at up to {RATE} a second, "
           f"demo input, both channels, 44100/s, running; from the line sent to the reply read")
    median = statistics.median(times)
    emit("a query's reply over the loopback, median (slowest)", Spread([median, max(times)], median), "ms",
         how + f"; slowest {max(times):.2f} ms", "≤ 20", median <= 20)
    added = [q - (quiet[i] + quiet[i + 1]) / 2 for i, q in enumerate(queried)]
    emit(f"{RATE} queries a second from one client: the program's CPU over not queried", Spread(added), "points",
         f"bench/remote_figures.py: /proc/PID/task/*/schedstat over {window} s windows, queried "
         + " / ".join(f"{v:.2f}" for v in queried) + " % against quiet " + " / ".join(f"{v:.2f}" for v in quiet)
         + f" %, {statistics.median(asked):.0f} queries a second", "≤ 2", statistics.median(added) <= 2)
    emit(f"the same {RATE} queries a second to a bare poll/recv/send server: its CPU, the kernel's floor",
         Spread(echoed), "% of a core",
         "bench/remote_figures.py with bench/loopback_echo.cpp: /proc/PID/task/*/schedstat over "
         f"{window} s windows in the same rounds, " + " / ".join(f"{v:.2f}" for v in echoed) + " %")
    beyond = [a - e for a, e in zip(added, echoed)]
    emit("what the program adds to those round trips beyond the floor", Spread(beyond), "points",
         "bench/remote_figures.py: each round's program over not queried, less the bare echo's CPU", "", None)


if __name__ == "__main__":
    main()
