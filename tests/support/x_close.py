#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW),
so that its program runs its own shutdown. The private X servers have no window
manager, and xdotool can only destroy a window or kill its client.

    DISPLAY=:N tests/support/x_close.py WINDOW_ID
"""
import ctypes
import ctypes.util
import os
import sys

CLIENT_MESSAGE = 33


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]  # XEvent's size


def close_window(window, display=None):
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay((display or os.environ["DISPLAY"]).encode())
    if not d:
        raise RuntimeError("no X display")
    try:
        e = Event()
        e.client.type = CLIENT_MESSAGE
        e.client.window = int(window)
        e.client.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        e.client.format = 32
        e.client.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        if not x.XSendEvent(d, int(window), 0, 0, ctypes.byref(e)):
            raise RuntimeError("XSendEvent failed")
        x.XFlush(d)
    finally:
        x.XCloseDisplay(d)


if __name__ == "__main__":
    close_window(sys.argv[1])
