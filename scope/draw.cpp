// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/draw.h"

#include "scope/shown_window.h"

namespace {
// Coordinates are 32-bit: a scaled sample and a shift can each reach 32767, so their
// sum would wrap in 16 bits.
void trace(Canvas& ecran, const Samples& d, int16_t start, const ChannelSettings& c, Rgb colour) {
  const int32_t x0 = c.shiftX, y0 = screenCentre - int32_t{c.shiftY};
  for (int32_t i = 0; i < shownSegments; ++i)
    ecran.line(10 * i + x0, d[start + i] + y0, 10 * (i + 1) + x0, d[start + i + 1] + y0, colour);
}
}  // namespace

void drawScreen(Canvas& ecran, const int16_t& startA, const int16_t& startB, bool xy, ChannelSwitches on,
                const Samples& samplesA, const Samples& samplesB, const ChannelSettings& channelA,
                const ChannelSettings& channelB) {
  ecran.clear();
  ecran.setPenMode(penModeCopy);
  for (int32_t n = 0; n <= 6; ++n) {
    ecran.setLineStyle(n == 3 ? LineStyle::dashDot : LineStyle::solid);
    const int32_t p = 100 + 100 * n;
    ecran.line(0, p, 800, p, gridColour);
    ecran.line(p, 0, p, 800, gridColour);
  }

  if (!xy) {
    if (on.b) trace(ecran, samplesB, startB, channelB, traceColourB);
    if (on.a) trace(ecran, samplesA, startA, channelA, traceColourA);
    return;
  }
  // XY: channel A across (moved right by its vertical shift), channel B up and down.
  const int32_t xOffset = screenCentre + int32_t{channelA.shiftY};
  const int32_t yOffset = screenCentre - int32_t{channelB.shiftY};
  // One point fewer than a time trace.
  for (int i = 0; i < shownSegments - 1; ++i)
    ecran.line(samplesA[startA + i] + xOffset, samplesB[startB + i] + yOffset, samplesA[startA + i + 1] + xOffset,
               samplesB[startB + i + 1] + yOffset, std::nullopt);
}
