// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>

#include "platform/widgets/rgb.h"

// Carries over the three channels; alpha stays at QColor's opaque default.
inline QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
