// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/app_state.h"

class Declenchement;

// Ctrl+T on the main window opens the trigger's window, or brings it to the front.
void bindTriggerKey(Trazan& t);
// The window, made at its first opening, following the program's trigger.
Declenchement* openDeclenchement(Trazan& t);
// What the trigger's window shows of the program's state.
struct TriggerView;
TriggerView triggerView(const Trazan& t);
