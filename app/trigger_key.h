// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "app/app_state.h"

class Declenchement;

// Ctrl+T on the main window opens the trigger's window, or brings it to the front.
void bindTriggerKey(Trazan& t);
// The window, made at its first opening, following the program's trigger.
Declenchement* openDeclenchement(Trazan& t);
// The mode and its state in words: "Normal : déclenché", "Monocoup : en attente"...
std::string triggerStatusText(const Trazan& t);
// What the trigger's window shows of the program's state.
struct TriggerView;
TriggerView triggerView(const Trazan& t);
