// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/app_state.h"

// Start-up, then passes forever.
[[noreturn]] void mainLoop(Trazan& t);
void startUp(Trazan& t);
// One pass: pending events, then, while running, one buffer captured, processed, drawn.
// A stopped pass sleeps until the next event instead of spinning; a running one waits
// for its buffer until the screen wants its next picture, and a pass that follows
// another of the same wake (its buffer was finished already) pumps nothing new.
void mainLoopPass(Trazan& t);
// Closes the device and ends the process at once: status 0 when the user closes the
// window, 1 after an error box, so that a script or a launcher can tell a failure.
[[noreturn]] void quitProgram(Trazan& t, int status = 0);
// Click of onoff.
void runStopClick(Trazan& t);
// Wires every control's events to its handler.
void bindEvents(Trazan& t);
