// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stream whose frames are computed rather than recorded (a generator, a file), handed
// over by the capture loop at the pace of the monotonic clock as a sound card would:
// frame n is due n / rate seconds after the start, a buffer is handed over when its
// last frame is due, and frames due while nothing wanted them are lost.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wavein/input_backend.h"

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Writes frames [first, first + n) of the stream's format into out. first never goes
  // back, but skips the frames lost while nothing was wanted. False stops the stream,
  // with reason given to the sink.
  virtual bool fill(uint64_t first, uint32_t n, void* out, std::string& reason) = 0;
};

// Writes one stereo frame in format's layout and returns where the next one goes: a
// mono stream takes the mean of the two channels, 8 bits are unsigned (silence 128).
unsigned char* putFrame(int16_t left, int16_t right, const PCMWAVEFORMAT& format, unsigned char* out);

// The source is destroyed with the stream, after the stream's loop has ended. name: the
// source as its texts name it.
std::unique_ptr<InputStream> makePacedStream(const PCMWAVEFORMAT& format, std::unique_ptr<FrameSource> source,
                                             std::string name);
