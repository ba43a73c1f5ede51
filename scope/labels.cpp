// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/labels.h"

#include <cmath>
#include <cstdlib>

// Turns the measurement already stored in each channel's settings into caption text and hands it
// to that channel's three label sinks.
std::string frequencyText(int32_t hertz) { return hertz == 0 ? "hz" : std::to_string(hertz) + "hz"; }

std::string voltageText(int16_t sample, VoltScale scale) {
  const double tenths = std::nearbyint(volts(sample, scale) * 10);
  // Sign and digits come from the rounded integer: -0.04 V becomes 0 and prints 0.0v, while -0.3 V
  // becomes -3, whose minus must be added separately because -3 / 10 is 0.
  const long long t = static_cast<long long>(tenths);
  const long long a = std::llabs(t);
  return (t < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10) + "v";
}

namespace {
void update(const ChannelSettings& c, VoltScale scale, const MeasurementLabels& l) {
  if (c.triggerPos != 0) l.freq->setCaption("F=" + frequencyText(c.frequency));
  l.vmax->setCaption("VM= " + voltageText(c.maxSample, scale));
  l.vmin->setCaption("Vm= " + voltageText(c.minSample, scale));
}
}  // namespace

void updateLabels(const ChannelSettings& channelA, const ChannelSettings& channelB, VoltScale scaleA, VoltScale scaleB,
                  const MeasurementLabels& a, const MeasurementLabels& b) {
  update(channelA, scaleA, a);
  update(channelB, scaleB, b);
}
