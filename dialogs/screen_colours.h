// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main screen's colours, for the pictures the readout windows draw: a trace, its
// grid and its margin read as the same ones in every window.
#include <QColor>

namespace screenColours {
inline const QColor screen(0, 192, 192);
inline const QColor grid(255, 255, 255);
inline const QColor margin(192, 192, 192);
inline const QColor traceColour[2] = {QColor(255, 0, 0), QColor(0, 0, 255)};
}  // namespace screenColours
