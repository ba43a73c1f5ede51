// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "app/app_state.h"

// What the screen shows, in words for a screen reader: running or stopped, the time
// base, the XY mode, and each channel's readouts as the panels show them, or that it is
// off. "Acquisition arrêtée. 1 ms par division. Voie A : F=440hz, VM= 1.0v, Vm= -1.0v.
// Voie B éteinte."
std::string screenDescription(const Trazan& t);
