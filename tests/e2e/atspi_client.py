#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader sees of the running program, over AT-SPI (python3-gi, Atspi), and
the buttons it presses. Each command waits up to 10 s for what it needs.

  atspi_client.py press WINDOW BUTTON   presses the button named BUTTON in the window
                                        (frame or dialog) named WINDOW
  atspi_client.py window WINDOW         waits until the window is there
  atspi_client.py gone WINDOW           waits until the window is gone
  atspi_client.py texts WINDOW          the window's static texts, one per line, in order
  atspi_client.py description WINDOW NAME   the description of the object named NAME
  atspi_client.py children WINDOW       "ROLE: NAME" of each of the window's children
  atspi_client.py listen                listens to every event and asks its object what
                                        it is, as a screen reader does, until it is ended
  atspi_client.py role WINDOW           the window's own role (frame, dialog ...)
"""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The action's name as the toolkit gives it ("Press") has no call of its own but this one.
warnings.filterwarnings("ignore", "Atspi.Action.get_action_name", DeprecationWarning)

APP = "trazan"
TEXT_ROLES = {Atspi.Role.LABEL, Atspi.Role.STATIC}


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() == APP:
            return app
    return None


def window(title):
    app = application()
    if app is None:
        return None
    for w in children(app):
        if w.get_name() == title:
            return w
    return None


def find(node, name, role=None):
    for child in children(node):
        if child.get_name() == name and (role is None or child.get_role() == role):
            return child
        found = find(child, name, role)
        if found is not None:
            return found
    return None


def waiting(what, get):
    deadline = time.monotonic() + 10
    while True:
        try:
            value = get()
        except gi.repository.GLib.Error:
            value = None
        if value is not None:
            return value
        if time.monotonic() > deadline:
            sys.exit(f"atspi_client: no {what}")
        time.sleep(0.1)


def press(title, name):
    button = waiting(f'button "{name}" in "{title}"',
                     lambda: (lambda w: w and find(w, name, Atspi.Role.PUSH_BUTTON))(window(title)))
    for i in range(button.get_n_actions()):
        if button.get_action_name(i) == "Press":
            button.do_action(i)
            return
    sys.exit(f'atspi_client: "{name}" cannot be pressed')


def heard(event):
    # As a screen reader does with what it hears: asks the object what it now is.
    try:
        source = event.source
        source.get_name()
        source.get_role()
        source.get_description()
        source.get_state_set()
    except gi.repository.GLib.Error:
        pass


def listen():
    # What a screen reader registers for: the toolkit's bridge then sends them all.
    listener = Atspi.EventListener.new(heard)
    for kind in ("object:", "window:", "focus:"):
        listener.register(kind)
    Atspi.event_main()


def main(argv):
    if argv[1:] == ["listen"]:
        return listen()
    if len(argv) < 3:
        sys.exit(__doc__)
    command, title = argv[1], argv[2]
    if command == "press" and len(argv) == 4:
        press(title, argv[3])
    elif command == "window":
        waiting(f'window "{title}"', lambda: window(title))
    elif command == "gone":
        waiting(f'end of window "{title}"', lambda: None if window(title) else True)
    elif command == "texts":
        w = waiting(f'window "{title}"', lambda: window(title))
        for child in children(w):
            if child.get_role() in TEXT_ROLES:
                print(child.get_name())
    elif command == "children":
        w = waiting(f'window "{title}"', lambda: window(title))
        for child in children(w):
            print(f"{child.get_role_name()}: {child.get_name()}")
    elif command == "role":
        print(waiting(f'window "{title}"', lambda: window(title)).get_role_name())
    elif command == "description" and len(argv) == 4:
        w = waiting(f'window "{title}"', lambda: window(title))
        print(waiting(f'"{argv[3]}" in "{title}"', lambda: find(w, argv[3])).get_description())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
