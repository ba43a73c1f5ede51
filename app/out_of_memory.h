// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// From now on, memory that runs out where nothing catches it (the toolkit painting, a
// device's thread) ends the program with "trazan: out of memory" on stderr and status 1,
// unwinding nothing: what a failed allocation left half done is not touched again. Any
// other uncaught exception ends it as before.
void endOnOutOfMemory();
