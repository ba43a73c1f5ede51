// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --snapshot=FILE --after=SECONDS: acquire, save what the screen shows after that
// time, and end (status 0, or 1 with the reason on stderr), with nobody at the screen.
// In single-shot mode the shot is saved as soon as it is taken, and SECONDS is how long
// it is waited for; in Normal mode, a screen that showed no edge by then is no picture.
#include <string>

struct Trazan;

// Before the window's load event. Boxes go to stderr from then on.
void armSnapshot(Trazan& t, std::string path, double afterSeconds);
