// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scope/channel_settings.h"

// Trigger point, minimum, maximum and frequency of one channel's raw samples, found
// with the given trigger level and written into r.
void measureChannel(const Samples& d, int16_t level, ChannelSettings& r);

// Measures the switched-on channels. With both on, channel B is searched with channel
// A's level and then shown from channel A's start index.
void measureChannels(ChannelSwitches on, const Samples& samplesA, const Samples& samplesB, ChannelSettings& channelA,
                     ChannelSettings& channelB);

// The processing step of a running pass: measurement, then scaling of the shown windows.
void processSamples(ChannelSwitches on, Samples& samplesA, Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB);
