// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
class QWidget;

// A window of the program's own beside the main one, dressed as the program's windows
// are whatever the desktop's theme: its name and title, the icon, the panel's colours
// and font at the main window's zoom (its texts, controls and lines as much larger).
// Returns that zoom, for the sizes the window sets itself.
double dressOwnWindow(QWidget& w, const char* name, const char* title);
