// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
class QWidget;

// The window a dialog opening now belongs to, so that the desktop keeps it above that
// window and treats it as its dialog: the modal window in front, else the program's
// window the user works in, else its main window once shown; none before that.
QWidget* dialogOwner();
