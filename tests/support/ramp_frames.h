// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ramp whose every frame carries its own index (left the low 16 bits, right the next
// 16), so that a break in a run of frames shows, and a buffer with its header as the
// capture engine queues it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/paced_source.h"
#include "platform/wavein/wave_types.h"

inline int16_t lowHalf(uint64_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF)); }
inline int16_t highHalf(uint64_t n) { return static_cast<int16_t>(static_cast<uint16_t>((n >> 16) & 0xFFFF)); }
inline uint64_t indexOf(const int16_t* frame) {
  return static_cast<uint16_t>(frame[0]) | static_cast<uint64_t>(static_cast<uint16_t>(frame[1])) << 16;
}

// Frames [first, first + count) of the ramp, interleaved.
inline std::vector<int16_t> ramp(uint64_t first, std::size_t count) {
  std::vector<int16_t> v(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    v[2 * i] = lowHalf(first + i);
    v[2 * i + 1] = highHalf(first + i);
  }
  return v;
}

// 200 stereo frames and their header, pointing at them.
struct FrameBuffer {
  int16_t frames[400]{};
  WAVEHDR header{};
  FrameBuffer() {
    header.lpData = reinterpret_cast<char*>(frames);
    header.dwBufferLength = sizeof frames;
  }
  uint32_t flags() { return polledFlags(header); }
  bool done() { return flags() & WHDR_DONE; }
};

// Frame n of the stream carries n.
class RampSource final : public FrameSource {
 public:
  bool fill(uint64_t first, uint32_t n, void* out, std::string&) override {
    auto* s = static_cast<int16_t*>(out);
    for (uint32_t i = 0; i < n; ++i) {
      s[2 * i] = lowHalf(first + i);
      s[2 * i + 1] = highHalf(first + i);
    }
    return true;
  }
};

// Streams of the ramp, stereo 16 bits, paced by the clock as the generator's are.
class RampBackend final : public InputBackend {
 public:
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string&) override {
    caps = {};
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string&) override {
    stream = makePacedStream(f, std::make_unique<RampSource>(), "Rampe");
    return MMSYSERR_NOERROR;
  }
};
