// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Failures that Qt reports by a message alone while it starts: no platform plugin could
// start (a fatal message, then an abort), or a thread of its own could not start (a
// message, then a wait for that thread for ever: the window system's event reader, or
// under `ulimit -u` the D-Bus thread of the accessibility bridge). Both end the program
// here, before any device is open, with one line on stderr and status 1. What else Qt
// says while it opens waits until it has: said then, through Qt's own handler, or left
// out for that one line. Every later message goes straight to Qt's handler.

// Before the application object is made.
void watchQtStart();
// Once it is made and named: starts the accessibility bridge, which the window's first
// accessible name would start otherwise, and from then on leaves every message to Qt.
void finishQtStart();
