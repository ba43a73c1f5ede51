// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPoint>

// Screen size in layout units (the whole primary screen, as forms centre on it).
double screenWidthTwips();
double screenHeightTwips();

// The primary screen's top-left corner in pixels: no window opens above or left of it.
QPoint screenTopLeft();
