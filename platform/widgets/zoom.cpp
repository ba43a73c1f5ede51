// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/zoom.h"

#include <algorithm>

namespace {
double start = 1.0;
}

void setStartZoom(double factor) { start = std::max(factor, 1.0); }
double startZoom() { return start; }
