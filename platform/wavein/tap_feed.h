// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stream delivers, as the tap takes it: stereo 16-bit frames, whatever the
// stream's own format (a mono stream's sample on both sides, 8 bits widened).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/wavein/wave_types.h"

class StreamTap;

class TapFeed {
 public:
  TapFeed(StreamTap& tap, const PCMWAVEFORMAT& format);
  // From the delivering side only, like the tap's own writer calls.
  void write(const void* data, std::size_t frames);
  void skip(uint64_t frames);
  bool wanted() const;
  // The tap's index of the next frame written.
  uint64_t next() const;

 private:
  StreamTap& tap_;
  const uint16_t channels_, bits_;
  std::array<int16_t, 2 * 512> scratch_{};  // converted frames, a piece at a time
};
