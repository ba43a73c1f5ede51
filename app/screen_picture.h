// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture on the screen, whichever way it was chosen: a running pass's buffer (Auto,
// the instrument as it always was), the picture of an edge found over every frame of
// the stream (Normal, single shot), or one looked back at while stopped. Always what
// the screen shows: the saves, the clipboard, the readouts' windows and the remote
// commands read it, and `passes` grows by one with each new picture.
//
// It holds the picture's raw samples (the scaling overwrites the channels' arrays in
// place), the settings it was measured and drawn with, and where it came from in the
// stream. measureShown, run on it, gives exactly the records the picture was drawn
// from: its window's start in triggerPos, its readouts. Two copies of 400 bytes a
// picture, nothing allocated.
#include <cstdint>
#include <cstring>

#include "capture/capture_engine.h"
#include "scope/channel_settings.h"
#include "scope/measure.h"

enum class PictureOrigin : uint8_t {
  pass,        // a buffer, searched in its first samples as the instrument always did
  triggered,   // the frames around an edge of the stream (Normal, single shot)
  lookedBack,  // frames the tap still held, looked at while stopped
};

// Where the shown window of a picture chosen from the stream starts in its 200 frames;
// its readouts are measured from the first crossing at or after it (triggered pictures:
// from the edge on). Room before it for the crossing's two samples.
inline constexpr int16_t pictureStart = 3;

struct ScreenPicture {
  Samples rawA{}, rawB{};
  ChannelSettings channelA{}, channelB{};  // as they stood before the picture was measured
  ChannelSwitches on{};
  bool xy = false;
  int32_t sampleRate = 0;
  uint64_t passes = 0;  // pictures kept so far; 0: nothing drawn yet

  PictureOrigin origin = PictureOrigin::pass;
  // The input layer's tap index (StreamTap's count of frames) of rawA[0] and rawB[0];
  // framed false when the layer did not say (a pass on a device without the tap).
  bool framed = false;
  uint64_t firstFrame = 0;
  // Where the trigger is in the 200 frames: a pass, its buffer's trigger point (0 for
  // none); triggered, the edge's frame (pictureStart + the pre-trigger frames); looked
  // back, -1: none.
  int16_t triggerIndex = 0;
};

// Right after the capture of a running pass, before it measures and scales.
inline void keepShownPass(ScreenPicture& s, const Capture& c, const ChannelSettings& a, const ChannelSettings& b,
                          ChannelSwitches on, bool xy) {
  std::memcpy(s.rawA, c.samplesA, sizeof s.rawA);
  std::memcpy(s.rawB, c.samplesB, sizeof s.rawB);
  s.channelA = a;
  s.channelB = b;
  s.on = on;
  s.xy = xy;
  s.sampleRate = c.captureParams.sampleRate;
  s.origin = PictureOrigin::pass;
  s.framed = c.samplesFramed;
  s.firstFrame = c.samplesFrame;
  s.triggerIndex = 0;
  ++s.passes;
}

// A picture chosen from the stream, its raw samples already in the capture's arrays.
inline void keepShownPicture(ScreenPicture& s, const Capture& c, const ChannelSettings& a, const ChannelSettings& b,
                             ChannelSwitches on, bool xy, PictureOrigin origin, uint64_t firstFrame,
                             int16_t triggerIndex) {
  keepShownPass(s, c, a, b, on, xy);
  s.origin = origin;
  s.framed = true;
  s.firstFrame = firstFrame;
  s.triggerIndex = triggerIndex;
}

// Where a picture chosen from the stream is measured from (measurePicture's `from`): a
// triggered one from its edge (the first crossing looked at ends two samples after it),
// a looked-back one from its window's start.
inline int measuredFrom(PictureOrigin origin, int16_t triggerIndex) {
  return origin == PictureOrigin::triggered ? triggerIndex - 3 : pictureStart - 1;
}

// The records as the picture's measurement left them (on copies the caller gives: a
// and b start as the picture's own settings): triggerPos is where its shown window
// starts, minSample, maxSample and frequency its readouts.
inline void measureShown(const ScreenPicture& s, ChannelSettings& a, ChannelSettings& b) {
  a = s.channelA;
  b = s.channelB;
  if (s.passes == 0) return;
  if (s.origin == PictureOrigin::pass)
    measureChannels(s.on, s.rawA, s.rawB, a, b);
  else
    measurePicture(s.on, s.rawA, s.rawB, a, b, measuredFrom(s.origin, s.triggerIndex), pictureStart);
}
