// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scope/channel_settings.h"

// Trigger point, minimum, maximum and frequency of one channel's raw samples, found
// with the given trigger level and written into r. The search looks at the indices
// after `from` (0: all of them, as a pass does).
void measureChannel(const Samples& d, int16_t level, ChannelSettings& r, int from = 0);

// Measures the switched-on channels. With both on, channel B is searched with channel
// A's level and then shown from channel A's start index.
void measureChannels(ChannelSwitches on, const Samples& samplesA, const Samples& samplesB, ChannelSettings& channelA,
                     ChannelSettings& channelB);

// The processing step of a running pass: measurement, then scaling of the shown windows.
void processSamples(ChannelSwitches on, Samples& samplesA, Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB);

// A picture chosen from the stream rather than one buffer (a trigger found over every
// frame, a look back): its shown window starts at `start` whatever the samples, and its
// readouts are measured as a pass measures them, from the first crossing after `from`.
// The switched-on channels' triggerPos end at start, then the windows are scaled.
void processPicture(ChannelSwitches on, Samples& samplesA, Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB, int from, int16_t start);
// The same measurement alone, for what keeps a picture's samples (saves, readouts).
void measurePicture(ChannelSwitches on, const Samples& samplesA, const Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB, int from, int16_t start);
