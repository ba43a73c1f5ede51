// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/app_state.h"

class Spectre;

// Ctrl+F on the main window opens the spectrum window, or brings it to the front.
void bindSpectrumKey(Trazan& t);
// The window, made at its first opening; null when there is no input layer to read.
Spectre* openSpectre(Trazan& t);
