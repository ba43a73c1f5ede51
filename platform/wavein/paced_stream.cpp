// SPDX-License-Identifier: GPL-3.0-or-later
// Frames due are computed from the elapsed time, never accumulated, so the stream
// neither drifts nor stalls.
#include "platform/wavein/paced_stream.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Frame counts times nanoseconds overflow 64 bits within hours.
__extension__ typedef __int128 Wide;

class PacedStream final : public InputStream {
 public:
  PacedStream(const PCMWAVEFORMAT& f, std::unique_ptr<FrameSource> source)
      : rate_(f.wf.nSamplesPerSec), source_(std::move(source)) {
    chunkFrames_ = std::max<uint32_t>(1, rate_ / 500);  // about 2 ms of frames
    scratch_.resize(static_cast<std::size_t>(chunkFrames_) * f.wf.nBlockAlign);
  }
  ~PacedStream() override {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // A thread that cannot be made throws std::system_error to the caller.
  MMRESULT start(FrameSink& sink, std::string&) override {
    thread_ = std::thread([this, &sink] { run(sink); });
    return MMSYSERR_NOERROR;
  }

  void bufferQueued() override {
    {
      std::lock_guard lock(m_);
      queued_ = true;
      queuedAt_ = Clock::now();
    }
    cv_.notify_all();
  }

 private:
  void run(FrameSink& sink) {
    // A buffer is due at an exact instant; the default slack of a sleeping thread (50 µs)
    // would hold every pass back by as much.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    const Clock::time_point t0 = Clock::now();
    // The frame due at t: the last one whose time has come.
    const auto frameAt = [&](Clock::time_point t) -> uint64_t {
      const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count();
      return elapsed <= 0 ? 0 : static_cast<uint64_t>(static_cast<Wide>(elapsed) * rate_ / 1'000'000'000);
    };
    uint64_t produced = 0;
    bool drained = true;  // the last frames handed over filled every queued buffer
    std::string reason;
    std::unique_lock lock(m_);
    while (!stop_) {
      // Taken before asking, so a buffer queued from here on wakes the wait below.
      const bool requeued = queued_;
      queued_ = false;
      lock.unlock();
      const std::size_t wanted = sink.framesWanted();
      lock.lock();
      if (wanted == 0) {
        // No buffer to record into: these frames are lost, as on a device, and nothing
        // needs computing until a buffer comes.
        produced = frameAt(Clock::now());
        drained = true;
        cv_.wait(lock, [this] { return stop_ || queued_; });
        continue;
      }
      // A buffer queued after the others were filled takes the frames from then on.
      if (drained && requeued) produced = std::max(produced, frameAt(queuedAt_));
      drained = false;
      const uint64_t due = frameAt(Clock::now());
      uint64_t handed = 0;
      while (produced < due) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunkFrames_, due - produced));
        lock.unlock();
        if (!source_->fill(produced, n, scratch_.data(), reason)) {
          sink.failed(MMSYSERR_NODRIVER, reason);
          return;
        }
        sink.frames(scratch_.data(), n);
        lock.lock();
        produced += n;
        handed += n;
      }
      if (handed >= wanted) {
        drained = true;
        continue;
      }
      // Next hand-over when the queued buffers are full, or in about 2 ms when the sink
      // cannot tell.
      const uint64_t next = produced + (wanted == FrameSink::unknownWanted ? chunkFrames_ : wanted - handed);
      const auto wake = t0 + std::chrono::nanoseconds(static_cast<int64_t>((static_cast<Wide>(next) * 1'000'000'000 + rate_ - 1) / rate_));
      cv_.wait_until(lock, wake, [this] { return stop_; });
    }
  }

  const uint32_t rate_;
  const std::unique_ptr<FrameSource> source_;
  uint32_t chunkFrames_;
  std::vector<char> scratch_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool queued_ = false;            // a buffer was queued since the thread last asked
  Clock::time_point queuedAt_{};   // when
  std::thread thread_;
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

std::unique_ptr<InputStream> makePacedStream(const PCMWAVEFORMAT& format, std::unique_ptr<FrameSource> source) {
  return std::make_unique<PacedStream>(format, std::move(source));
}
