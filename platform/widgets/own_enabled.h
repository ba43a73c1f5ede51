// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

// A control's own enabled flag, whatever the state of the frames around it.
inline bool ownEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
