// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/tap_feed.h"

#include <algorithm>
#include <cstring>

#include "platform/wavein/stream_tap.h"

// Brings a stream's blocks to stereo 16-bit frames for the tap. An aligned block already in that
// form goes through whole; otherwise frames are converted piece by piece in scratch_, one buffer
// shared by successive writes, so two threads must not write at once. Skips and questions go
// straight to the tap.
TapFeed::TapFeed(StreamTap& tap, const PCMWAVEFORMAT& format)
    : tap_(tap), channels_(format.wf.nChannels), bits_(format.wBitsPerSample) {}

bool TapFeed::wanted() const { return tap_.wanted(); }

uint64_t TapFeed::next() const { return tap_.written(); }

void TapFeed::skip(uint64_t frames) { tap_.skip(frames); }

void TapFeed::write(const void* data, std::size_t frames) {
  if (channels_ == 2 && bits_ == 16) {
    // The tap reads whole frames from an aligned array; a server's block may not be one.
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(int16_t) == 0) {
      tap_.write(static_cast<const int16_t*>(data), frames);
      return;
    }
  }
  const auto* in = static_cast<const unsigned char*>(data);
  const std::size_t inBytes = static_cast<std::size_t>(channels_) * (bits_ / 8);
  // Two samples a frame make 512 frames a piece: a mono block of 1200 goes out as 512, 512 and
  // 176.
  const std::size_t room = scratch_.size() / 2;
  while (frames > 0) {
    const std::size_t n = std::min(frames, room);
    for (std::size_t i = 0; i < n; ++i, in += inBytes) {
      int16_t s[2] = {0, 0};
      for (uint16_t c = 0; c < channels_; ++c) {
        if (bits_ == 8) {
          // Unsigned 8-bit samples rest at 128: 0 becomes -32768, 128 becomes 0, 255 becomes
          // 32512.
          s[c] = static_cast<int16_t>((in[c] - 128) * 256);
        } else {
          std::memcpy(&s[c], in + 2 * c, 2);
        }
      }
      scratch_[2 * i] = s[0];
      scratch_[2 * i + 1] = channels_ == 2 ? s[1] : s[0];
    }
    tap_.write(scratch_.data(), n);
    frames -= n;
  }
}
