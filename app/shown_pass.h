// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the samples of the picture on the screen need of the pass that drew it: its raw
// samples, which the scaling overwrites in place, and the settings it measured and drew
// them with. Each running pass keeps them, two copies of 400 bytes; the measurement and
// scaling, run again on them, give exactly the picture's trigger point and points.
#include <cstdint>
#include <cstring>

#include "capture/capture_engine.h"
#include "scope/channel_settings.h"

struct ShownPass {
  Samples rawA{}, rawB{};
  ChannelSettings channelA{}, channelB{};  // as they stood before the pass measured
  ChannelSwitches on{};
  bool xy = false;
  int32_t sampleRate = 0;
  uint64_t passes = 0;  // running passes kept so far; 0: nothing drawn yet
};

// Right after the capture of a running pass, before it measures and scales.
inline void keepShownPass(ShownPass& s, const Capture& c, const ChannelSettings& a, const ChannelSettings& b,
                          ChannelSwitches on, bool xy) {
  std::memcpy(s.rawA, c.samplesA, sizeof s.rawA);
  std::memcpy(s.rawB, c.samplesB, sizeof s.rawB);
  s.channelA = a;
  s.channelB = b;
  s.on = on;
  s.xy = xy;
  s.sampleRate = c.captureParams.sampleRate;
  ++s.passes;
}
