#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's own layout (`trazan --dump-layout`) and the screen point at which a
click works a control, for the scripts that drive the program from outside.

    tests/support/layout.py LAYOUT.json FORM CONTROL LEFT TOP WIDTH   ->   "X Y"

LEFT, TOP, WIDTH: the window's client area on the screen, in pixels.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LSAN_SUPPRESSIONS = os.path.join(HERE, "..", "lsan.supp")


def sanitizer_env(env=None):
    """The environment a program of a sanitized build is run in: its leak check knows
    the third-party blocks that are not leaks."""
    env = dict(os.environ if env is None else env)
    env.setdefault("LSAN_OPTIONS", f"suppressions={LSAN_SUPPRESSIONS}:print_suppressions=0")
    return env


def load(binary):
    """Every window's layout: {form name: {"title", "client": [w, h], "controls": {...}}}."""
    out = subprocess.run([binary, "--dump-layout"], check=True, capture_output=True, text=True, env=sanitizer_env())
    return json.loads(out.stdout)


def spot(control):
    """Where in a control (layout units of the window's client area) a click works it:
    a check box or option button on its box or dot, anything else in its middle."""
    left, top, width, height = control["rect"]
    x = left + 90 if control["kind"] in ("check", "option") else left + width / 2
    return x, top + height / 2


def screen_point(form, name, left, top, width):
    """The screen pixel at which to click control `name` of a window shown at left, top
    with a client area `width` pixels wide."""
    x, y = spot(form["controls"][name])
    scale = width / form["client"][0]
    return round(left + x * scale), round(top + y * scale)


if __name__ == "__main__":
    path, form, name, left, top, width = sys.argv[1:7]
    with open(path) as f:
        print(*screen_point(json.load(f)[form], name, float(left), float(top), float(width)))
