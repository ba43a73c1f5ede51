// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/paced_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wavein/capture_loop.h"
#include "platform/wavein/graph_cycle.h"

namespace {

// Frames computed in one piece.
constexpr uint32_t pieceFrames = 1024;

class PacedSource final : public CaptureSource {
 public:
  PacedSource(const PCMWAVEFORMAT& f, std::unique_ptr<FrameSource> source)
      : source_(std::move(source)), scratch_(std::size_t{pieceFrames} * f.wf.nBlockAlign) {}

  MMRESULT begin(std::string&) override { return MMSYSERR_NOERROR; }
  int descriptors(pollfd*, int, std::string&) override { return 0; }
  void release() override {}
  void lose(uint64_t frames) override { next_ += frames; }

  Read read(FrameSink& sink, std::size_t limit, pollfd*, int, std::string& reason) override {
    std::size_t done = 0;
    while (done < limit) {
      const auto n = static_cast<uint32_t>(std::min<std::size_t>(pieceFrames, limit - done));
      if (!source_->fill(next_, n, scratch_.data(), reason)) return {done, false, MMSYSERR_NODRIVER};
      sink.frames(scratch_.data(), n);
      next_ += n;
      done += n;
    }
    return {done, false};
  }

 private:
  const std::unique_ptr<FrameSource> source_;
  std::vector<unsigned char> scratch_;
  uint64_t next_ = 0;  // the stream's next frame
};

}  // namespace

unsigned char* putFrame(int16_t left, int16_t right, const PCMWAVEFORMAT& format, unsigned char* out) {
  const int channels = format.wf.nChannels;
  int16_t s[2] = {left, right};
  if (channels == 1) s[0] = static_cast<int16_t>((s[0] + s[1]) / 2);
  for (int c = 0; c < channels; ++c) {
    if (format.wBitsPerSample == 8) {
      *out++ = static_cast<unsigned char>((s[c] >> 8) + 128);
    } else {
      std::memcpy(out, &s[c], 2);
      out += 2;
    }
  }
  return out;
}

std::unique_ptr<InputStream> makePacedStream(const PCMWAVEFORMAT& format, std::unique_ptr<FrameSource> source,
                                             std::string name) {
  const uint32_t rate = std::max<uint32_t>(format.wf.nSamplesPerSec, 1);
  LoopTiming timing;
  // While every frame is wanted, they go in fiftieths of a second: a reader of the
  // whole stream is never late by more, and the loop wakes no more often.
  timing.periodFrames = std::max<uint32_t>(1, rate / 50);
  timing.clockOnly = true;
  // Buffers queued several at a time are handed over as a sound server's cycle brings
  // them: the whole buffers of about one display frame in one wake-up.
  timing.batchFrames = std::max<std::size_t>(
      graphCycle::bufferFrames, graphCycle::framesAt(rate, graphCycle::displayCycle) / graphCycle::bufferFrames * graphCycle::bufferFrames);
  timing.keeper.rate = rate;
  timing.keeper.name = std::move(name);
  timing.keeper.deliveryFrames = timing.periodFrames;
  timing.keeper.restAfter = {};  // stopping costs nothing: the loop sleeps at once
  return makeLoopStream(std::make_unique<PacedSource>(format, std::move(source)), std::move(timing));
}
