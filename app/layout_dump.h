// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `trazan --dump-layout`: every control of the main window, the about box and the
// capability report where the program places them, for the scripts that work the
// program from outside (end-to-end tests, soak, benchmarks) so that they keep no copy
// of the layout. JSON on standard output; places in layout units of each window's
// client area, which scale with the window:
//   {"F1": {"title": "Trazan", "client": [w, h],
//           "controls": {"onoff": {"kind": "button", "rect": [left, top, w, h]}, ...}}, ...}
// kind: button, check, option, box (text box), label, frame or area.

// True when the command line asks for the layout (the first argument).
bool wantsLayoutDump(int argc, char** argv);

// Builds the windows offscreen on the demo input, prints their layout and returns the
// exit status. Makes its own application object: call it before anything else.
int dumpLayout();
