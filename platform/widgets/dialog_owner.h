// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
class QWidget;

// The window a dialog opening now belongs to, so that the desktop keeps it above that
// window and treats it as its dialog: the modal window in front, else the program's
// window the user works in, else its main window once shown; none before that.
QWidget* dialogOwner();

// The program's main window says so here, once shown; a dialog then opens over it.
void markMainWindow(QWidget& w);
bool isMainWindow(const QWidget* w);
