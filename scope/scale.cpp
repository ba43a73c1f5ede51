// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/scale.h"

#include <cmath>

#include "scope/shown_window.h"

// Converts the shown window of raw samples to drawing displacements in place, so a record must
// pass through only once. The gain is negated because drawing units grow downward: raw 8200 at
// gain 1, ungrounded, becomes -100, above the centre line.
int16_t scaledSample(int16_t raw, float gain, int16_t groundFactor) {
  const double v = static_cast<double>(raw) * -static_cast<double>(gain) * static_cast<double>(groundFactor) / 82.0;
  const double l = std::nearbyint(v);
  // An infinite gain times a zero sample gives NaN, which has no defined integer conversion.
  if (std::isnan(l)) return 0;
  if (std::fabs(l) < 32768) return static_cast<int16_t>(l);
  return l > 0 ? 32767 : -32767;
}

namespace {
void scaleWindow(Samples& d, int16_t start, const ChannelSettings& c) {
  for (int i = 0; i < shownPoints; ++i) {
    // The latest start, 97, ends at index 177, inside the 200 samples.
    const int k = start + i;
    d[k] = scaledSample(d[k], c.gain, c.groundFactor);
  }
}
}  // namespace

void scaleSamples(int16_t startA, int16_t startB, ChannelSwitches on, Samples& samplesA, Samples& samplesB,
                  const ChannelSettings& channelA, const ChannelSettings& channelB) {
  if (on.a) scaleWindow(samplesA, startA, channelA);
  if (on.b && on.a) scaleWindow(samplesB, startA, channelB);
  if (on.b && !on.a) scaleWindow(samplesB, startB, channelB);
}
