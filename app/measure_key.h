// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/app_state.h"

class Mesures;

// Ctrl+M on the main window opens the Mesures window, or brings it to the front.
void bindMeasureKey(Trazan& t);
// The window, made at its first opening.
Mesures* openMesures(Trazan& t);
