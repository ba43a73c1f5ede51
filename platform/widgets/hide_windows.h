// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Takes every window of the program off the screen at once, and makes sure the display
// has heard of it: for an end that may still wait on something slow (a frozen disk
// under a recording), so that the windows do not stay shown, unanswering, meanwhile.
void hideWindows();
