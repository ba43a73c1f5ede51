// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAccessible>

class QWidget;

// How the windows look to a screen reader: the main window a frame, every other form
// and message box a dialog; the lines a form printed come first among its children, as
// static texts in their order; labels without text are left out.
// Once, after the application is made.
void installAccessibility();

// The role a screen reader gives w. The class of w must have a meta-object of its own
// (Q_OBJECT), or the toolkit's own description of its base class is used.
void setAccessibleRole(QWidget* w, QAccessible::Role role);
