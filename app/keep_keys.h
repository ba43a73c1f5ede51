// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's keys for keeping what it shows (Ctrl+S, Ctrl+C, Ctrl+R), named in
// the screen's tooltip with every other key of the window.
#include <string>

struct Trazan;

void bindKeepKeys(Trazan& t);
// The screen's tooltip: one line per shortcut of the window.
std::string shortcutsToolTip();
