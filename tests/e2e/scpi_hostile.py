#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile clients against the real program's command socket, one well-behaved client
served throughout.

  scpi_hostile.py PORT [UID]

Random bytes, lines of a megabyte, a hundred connections at once, a client that never
reads its replies, half-closed sockets, a command cut off by its client's disconnect,
and (given UID, as root) another user's connection. After each, the good client is
answered at once and the settings are what it set. Any fault is an exception.
"""
import os
import random
import socket
import sys
import time

PORT = int(sys.argv[1])


def connect():
    return socket.create_connection(("127.0.0.1", PORT), timeout=10)


class Good:
    def __init__(self):
        self.s = connect()
        self.f = self.s.makefile("rb")

    def query(self, line):
        self.s.sendall(line.encode() + b"\n")
        return self.f.readline().decode().rstrip("\n")

    def served(self, what):
        start = time.monotonic()
        idn = self.query("*IDN?")
        assert idn.startswith("Trazan,Trazan,0,"), f"after {what}: {idn!r}"
        print(f"after {what}: answered in {1000 * (time.monotonic() - start):.1f} ms", flush=True)


def read_all(s, limit=1 << 20):
    s.settimeout(10)
    data = b""
    while len(data) < limit:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def main():
    good = Good()
    good.served("connecting")
    assert good.query(":CHAN1:GAIN 250;GAIN?") == "250"

    rng = random.Random(1)
    noisy = connect()
    for _ in range(16):
        noisy.sendall(bytes(rng.getrandbits(8) for _ in range(4096)) + b"\n")
    noisy.sendall(b":SYST:ERR:COUN?\n")
    count = noisy.makefile("rb").readline()
    assert count.strip().isdigit() and int(count) > 0, f"random bytes left no error: {count!r}"
    noisy.close()
    good.served("random bytes")

    long = connect()
    for _ in range(2):
        long.sendall(b"A" * (1 << 20))
    long.sendall(b"\n*IDN?;:SYST:ERR?\n")
    reply = long.makefile("rb").readline().decode()
    assert reply.startswith("Trazan,") and "-363," in reply, f"after 2 MB in one line: {reply!r}"
    long.close()
    good.served("2 MB in one line")

    many = [connect() for _ in range(100)]
    refused = 0
    for s in many:
        s.settimeout(0.2)
        try:
            if s.recv(256).startswith(b"-310,"):
                refused += 1
        except socket.timeout:
            pass
    for s in many:
        s.close()
    assert refused == 97, f"{refused} of 100 refused, with one client served already"
    good.served("100 connections")

    deaf = connect()
    deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    deaf.settimeout(10)
    asks = b":WAV:FORM ASC;:SYST:INP?;*IDN?;*IDN?;*IDN?;*IDN?;*IDN?;*IDN?;*IDN?;*IDN?;*IDN?\n" * 50
    sent = 0
    dropped = False
    while sent < 50 << 20:
        try:
            deaf.sendall(asks)
            sent += len(asks)
        except (ConnectionResetError, BrokenPipeError, socket.timeout):
            dropped = True
            break
    assert dropped, "a client that never reads was never dropped"
    deaf.close()
    print(f"a client that never read was dropped after {sent >> 10} KiB of questions", flush=True)
    good.served("a client that never read")

    for _ in range(3):
        half = connect()
        half.sendall(b"*IDN?\n:CHAN1:GAIN 7")
        half.shutdown(socket.SHUT_WR)
        read_all(half)
        half.close()
    good.served("half-closed sockets")

    cut = connect()
    cut.sendall(b":CHAN1:GAIN 1")
    cut.close()
    time.sleep(0.2)
    assert good.query(":CHAN1:GAIN?") == "250", "a command cut off by its client's end ran"
    good.served("a command cut off mid-line")

    if len(sys.argv) > 2:
        pid = os.fork()
        if pid == 0:
            os.setgid(int(sys.argv[2]))
            os.setuid(int(sys.argv[2]))
            s = connect()
            s.sendall(b":CHAN1:GAIN 3\n")
            line = read_all(s)
            os._exit(0 if line.startswith(b"-310,") and b"only the user" in line else 1)
        _, status = os.waitpid(pid, 0)
        assert status == 0, "another user's connection was not refused"
        assert good.query(":CHAN1:GAIN?") == "250", "another user changed a setting"
        good.served("another user's connection")


if __name__ == "__main__":
    main()
