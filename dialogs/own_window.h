// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
class QWidget;

// A window of the program's own beside the main one (made with the main window as its
// parent), dressed as the program's windows are whatever the desktop's theme: a
// modeless dialog of the main window's, its name and title, the icon, the panel's
// colours and font at the main window's zoom (its texts, controls and lines as much
// larger). w's class must have a meta-object of its own (Q_OBJECT).
// Returns that zoom, for the sizes the window sets itself.
double dressOwnWindow(QWidget& w, const char* name, const char* title);
