// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in generator's side of the frame hand-over: it fills exactly what the queued
// buffers want, rests while nothing is wanted and comes back when a buffer is queued,
// and streams on to a sink that cannot say what it wants.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"

namespace {

PCMWAVEFORMAT stereo16(uint32_t rate) {
  return pcmWaveFormat(rate, 2);
}

// Keeps every frame handed over. wanted: what it says it can take, or the default
// answer of a sink that cannot tell.
class Sink : public FrameSink {
 public:
  explicit Sink(bool tells) : tells_(tells) {}

  void frames(const void* data, std::size_t count) override {
    std::lock_guard lock(m_);
    const auto* p = static_cast<const int16_t*>(data);
    left_.insert(left_.end(), p, p + 2 * count);
    wanted_ -= std::min(wanted_, count);
    changed_.notify_all();
  }
  void failed(MMRESULT, std::string_view) override {}
  std::size_t framesWanted() override {
    if (!tells_) return FrameSink::framesWanted();
    std::lock_guard lock(m_);
    return wanted_;
  }

  void want(std::size_t n) {
    std::lock_guard lock(m_);
    wanted_ = n;
  }
  // Waits until at least n frames came in; false when they did not within a generous limit.
  bool waitFor(std::size_t n) {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return left_.size() >= 2 * n; });
  }
  std::size_t received() {
    std::lock_guard lock(m_);
    return left_.size() / 2;
  }
  std::size_t stillWanted() {
    std::lock_guard lock(m_);
    return wanted_;
  }

 private:
  const bool tells_;
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<int16_t> left_;
  std::size_t wanted_ = 0;
};

std::unique_ptr<InputStream> openDemo(uint32_t rate) {
  std::unique_ptr<InputStream> stream;
  std::string reason;
  EXPECT_EQ(makeDemoBackend()->open(stereo16(rate), stream, reason), MMSYSERR_NOERROR) << reason;
  return stream;
}

TEST(DemoHandOver, FillsWhatIsWantedThenRestsUntilTheNextBufferIsQueued) {
  Sink sink(true);
  auto stream = openDemo(44100);
  sink.want(200);
  stream->bufferQueued();
  std::string reason;
  ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR);
  ASSERT_TRUE(sink.waitFor(200));
  EXPECT_EQ(sink.stillWanted(), 0u);

  // Queued again after a rest: the generator wakes for it, for as many rounds as asked.
  for (int round = 2; round <= 5; ++round) {
    sink.want(200);
    stream->bufferQueued();
    ASSERT_TRUE(sink.waitFor(200u * round)) << "round " << round << ": " << sink.received() << " frames";
  }
  stream.reset();  // stops and joins the generator while it rests
}

TEST(DemoHandOver, StreamsToASinkThatCannotTellWhatItWants) {
  Sink sink(false);
  auto stream = openDemo(10000);
  std::string reason;
  ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR);
  // Far more than one buffer: it keeps delivering with nothing queued in between.
  EXPECT_TRUE(sink.waitFor(1000)) << sink.received() << " frames";
}

}  // namespace
