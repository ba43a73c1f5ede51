// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbers that tie measurement, scaling and drawing together: the trigger search
// picks where the shown window starts, scaling converts that window, the drawing draws it.
#include "scope/channel_settings.h"

// Ten samples per division across the screen's eight divisions: 80 segments, 81 points.
inline constexpr int shownSegments = 80;
inline constexpr int shownPoints = shownSegments + 1;
// The trigger search stops at this index, so a window starts at 1 to 97 (0 untriggered).
inline constexpr int triggerSearchEnd = 98;
inline constexpr int lastWindowStart = triggerSearchEnd - 1;
// The period scan stops at this index; a crossing there reads two samples further.
inline constexpr int periodScanEnd = 197;
// The centre line of the 800-unit screen, where a displacement of 0 is drawn.
inline constexpr int screenCentre = 400;

static_assert(lastWindowStart + shownSegments < sampleCount, "the shown window must fit the samples");
static_assert(periodScanEnd + 2 < sampleCount, "the period scan must stay inside the samples");
static_assert(shownSegments * 10 == 2 * screenCentre, "a trace must span the screen");
