# SPDX-License-Identifier: GPL-3.0-or-later
"""Whose code a crash was in, from what the preloaded allocator wrote of it
(TRAZAN_FAULT_FRAMES, ../support/alloc_faults.cpp): the program counter, the return
addresses and the process's mappings. Prints the file of the innermost frame that is
not the C or C++ runtime's (a memcpy handed a null pointer is its caller's fault), one
line per crash: "SIGNAL OBJECT".

    python3 fault_frames.py FRAMES_FILE
"""
import os
import re
import sys

RUNTIME = re.compile(r"/(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libm\.so|ld-linux[^/]*\.so|libtrazan_alloc_faults\.so)")


def objects(maps):
    out = []
    for line in maps:
        m = re.match(r"([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$", line)
        if m:
            out.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()))
    return out


def owner(address, mapped):
    for low, high, name in mapped:
        if low <= address < high:
            return name or "[anonymous]"
    return "[unmapped]"


def crashes(text):
    for block in text.split("signal ")[1:]:
        head, _, maps = block.partition("\nmaps\n")
        lines = head.split("\n")
        signal = lines[0].strip()
        pc = [int(l.split()[1], 16) for l in lines[1:] if l.startswith("pc ")]
        returns = [int(l.split()[1], 16) for l in lines[1:] if l.startswith("return ")]
        # The return addresses begin inside the handler and the kernel's return path:
        # the frames from the one that crashed on.
        frames = pc + (returns[returns.index(pc[0]) + 1:] if pc and pc[0] in returns else returns[2:])
        mapped = objects(maps.splitlines())
        names = [owner(a, mapped) for a in frames]
        culprit = next((n for n in names if not RUNTIME.search(n)), names[0] if names else "?")
        yield signal, culprit


def main():
    with open(sys.argv[1], errors="replace") as f:
        text = f.read()
    for signal, culprit in crashes(text):
        print(signal, os.path.realpath(culprit) if culprit.startswith("/") else culprit)


if __name__ == "__main__":
    main()
