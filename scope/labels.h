// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "platform/widgets/caption_sink.h"
#include "scope/channel_settings.h"
#include "scope/volts.h"

struct MeasurementLabels {
  CaptionSink* freq;
  CaptionSink* vmax;
  CaptionSink* vmin;
};

// "1000hz": the digits (none for 0), then "hz".
std::string frequencyText(int32_t hertz);
// Volts of a raw sample, "#0.0v": one decimal, rounded half to even, a point as the
// separator, no minus sign on a value that rounds to zero.
std::string voltageText(int16_t sample, VoltScale scale);

// Rewrites the frequency label (only when a trigger point was found) and both voltage
// labels of each channel from its last measurement, in volts of the channel's scale.
void updateLabels(const ChannelSettings& channelA, const ChannelSettings& channelB, VoltScale scaleA, VoltScale scaleB,
                  const MeasurementLabels& a, const MeasurementLabels& b);
