// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scope/scale.h"
#include "scope/shown_window.h"

namespace {
// A rising crossing at j: below the level, and at or above it two samples later.
bool crossing(const Samples& d, int j, int16_t level) { return d[j] < level && d[j + 2] >= level; }
}  // namespace

// Two scans share j: the first stops at a rising crossing, the second gathers the extremes up to
// the next one, and the distance between the two gives the frequency.
void measureChannel(const Samples& d, int16_t level, ChannelSettings& r, int from) {
  // Both loops end on equality, so the start must lie below triggerSearchEnd: from 97 the first
  // step lands on 98 and stops, from 98 it would step over the end.
  int j = std::clamp(from, 0, lastWindowStart);
  do {
    ++j;
  } while (j != triggerSearchEnd && !crossing(d, j, level));

  // Level 0 still runs the search, which settles where the extremes begin, but it leaves position
  // 0 and therefore frequency 0.
  r.triggerPos = static_cast<int16_t>(level != 0 && j != triggerSearchEnd ? j : 0);

  // The sample after a crossing may still be below the level and would count as a second crossing
  // of the same edge. The scan resumes two samples on, where the value is known to have reached
  // the level.
  ++j;
  r.maxSample = d[j];
  r.minSample = d[j];
  do {
    ++j;
    if (d[j] > r.maxSample) r.maxSample = d[j];
    if (d[j] < r.minSample) r.minSample = d[j];
  } while (j != periodScanEnd && !crossing(d, j, level));

  r.frequency = 0;
  // Needs both crossings: at 10000 samples per second, crossings at 20 and 30 give 10000 / 10 =
  // 1000 Hz.
  if (r.triggerPos != 0 && j != periodScanEnd) {
    // From the rate the device records at, not from the caption's time per division:
    // at "0.2ms" ten samples last 0.227 ms, not 0.2.
    const double hertz = std::nearbyint(static_cast<double>(r.sampleRate) / (j - r.triggerPos));
    // A record whose time base was never set must not turn into an undefined conversion.
    if (hertz >= INT32_MIN && hertz <= INT32_MAX) r.frequency = static_cast<int32_t>(hertz);
  }
}

void measureChannels(ChannelSwitches on, const Samples& samplesA, const Samples& samplesB, ChannelSettings& channelA,
                     ChannelSettings& channelB) {
  if (on.a && !on.b) {
    measureChannel(samplesA, channelA.triggerLevel, channelA);
  } else if (on.b && !on.a) {
    measureChannel(samplesB, channelB.triggerLevel, channelB);
  } else if (on.a && on.b) {
    measureChannel(samplesA, channelA.triggerLevel, channelA);
    measureChannel(samplesB, channelA.triggerLevel, channelB);
    // Replaced only after B is measured, so B's frequency still counts from its own crossing.
    channelB.triggerPos = channelA.triggerPos;
  }
}

void processSamples(ChannelSwitches on, Samples& samplesA, Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB) {
  // Measuring must come first: scaling overwrites the raw samples and needs the start indices
  // found here.
  measureChannels(on, samplesA, samplesB, channelA, channelB);
  scaleSamples(channelA.triggerPos, channelB.triggerPos, on, samplesA, samplesB, channelA, channelB);
}

void measurePicture(ChannelSwitches on, const Samples& samplesA, const Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB, int from, int16_t start) {
  if (on.a && !on.b) {
    measureChannel(samplesA, channelA.triggerLevel, channelA, from);
    // Set after measuring, because measureChannel writes triggerPos itself and derives the
    // frequency from it.
    channelA.triggerPos = start;
  } else if (on.b && !on.a) {
    measureChannel(samplesB, channelB.triggerLevel, channelB, from);
    channelB.triggerPos = start;
  } else if (on.a && on.b) {
    measureChannel(samplesA, channelA.triggerLevel, channelA, from);
    measureChannel(samplesB, channelA.triggerLevel, channelB, from);
    channelA.triggerPos = channelB.triggerPos = start;
  }
}

void processPicture(ChannelSwitches on, Samples& samplesA, Samples& samplesB, ChannelSettings& channelA,
                    ChannelSettings& channelB, int from, int16_t start) {
  measurePicture(on, samplesA, samplesB, channelA, channelB, from, start);
  scaleSamples(channelA.triggerPos, channelB.triggerPos, on, samplesA, samplesB, channelA, channelB);
}
