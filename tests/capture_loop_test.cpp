// SPDX-License-Identifier: GPL-3.0-or-later
// The capture loop against sources that misbehave as real plugins do: descriptors
// that always say ready while nothing can be read, a device that always has frames, a
// read that never returns, a device that stops delivering, and the instrument resting;
// and the clock's arithmetic of a source paced by it.
#include "platform/wavein/capture_loop.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/counting_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned rate = 10000;
constexpr std::size_t period = 200;  // 20 ms at the rate

using Sink = CountingSink;

enum class Kind { alwaysReadyNothingRead, alwaysFull, blockingRead, silent };

// One fake device; everything it is asked is counted.
struct Source : CaptureSource {
  explicit Source(Kind k) : kind(k) {
    busyFd = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);  // readable for ever
    if (::pipe(blockPipe) != 0) std::abort();
  }
  ~Source() override {
    for (int fd : {busyFd, blockPipe[0], blockPipe[1]}) ::close(fd);
  }
  MMRESULT begin(std::string&) override {
    ++begins;
    open = true;
    return MMSYSERR_NOERROR;
  }
  int descriptors(pollfd* fds, int, std::string&) override {
    if (kind == Kind::silent) return 0;
    fds[0] = {busyFd, POLLIN, 0};
    return 1;
  }
  Read read(FrameSink& sink, std::size_t limit, pollfd*, int, std::string&) override {
    ++reads;
    switch (kind) {
      case Kind::alwaysReadyNothingRead:
      case Kind::silent: return {0, true};
      case Kind::alwaysFull: break;
      case Kind::blockingRead: {
        char c;
        inRead = true;
        [[maybe_unused]] auto r = ::read(blockPipe[0], &c, 1);  // nobody writes
        inRead = false;
        return {};
      }
    }
    sink.frames(nullptr, limit);
    return {limit, false};
  }
  void release() override {
    ++releases;
    open = false;
  }
  Kind kind;
  int busyFd = -1, blockPipe[2] = {-1, -1};
  std::atomic<int> reads{0}, begins{0}, releases{0};
  std::atomic<bool> open{false}, inRead{false};
};

LoopTiming timing(Clock::duration stall = 30s) {
  LoopTiming t;
  t.periodFrames = t.paceSlack = period;
  t.keeper.rate = rate;
  t.keeper.name = "Essai";
  t.keeper.stallLimit = stall;
  return t;
}


// Stopping must end the thread; a hang fails the test instead of blocking it.
void stopWithin(CaptureLoop& loop, Clock::duration limit) {
  auto stopped = std::async(std::launch::async, [&] { loop.stop(); });
  if (stopped.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "stop did not end the capture loop";
    std::_Exit(1);
  }
}

TEST(CaptureLoop, DescriptorsThatAlwaysSayReadyDoNotMakeABusyLoop) {
  Source source(Kind::alwaysReadyNothingRead);
  Sink sink;
  CaptureLoop loop(source, timing());
  const auto t0 = Clock::now();
  loop.start(sink);
  std::this_thread::sleep_for(500ms);
  const int reads = source.reads;
  const auto periods = (Clock::now() - t0) / (1'000'000us * period / rate);
  stopWithin(loop, 5s);
  // Today's bound: a few empty wakes, then one read a period. A busy loop reads
  // hundreds of thousands of times.
  EXPECT_LE(reads, 3 * periods + 20);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(sink.failures, 0);
}

TEST(CaptureLoop, ASourceThatAlwaysHasFramesIsReadNoFasterThanTheClock) {
  Source source(Kind::alwaysFull);
  Sink sink;
  CaptureLoop loop(source, timing());
  const auto t0 = Clock::now();
  loop.start(sink);
  ASSERT_TRUE(within(20s, [&] { return sink.total >= rate / 2; }));
  const std::size_t total = sink.total;
  const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
  stopWithin(loop, 5s);
  // At most the frames due, one period ahead (and one more read of slack).
  EXPECT_LE(total, static_cast<std::size_t>(elapsedUs) * rate / 1'000'000 + 3 * period);
}

// A ring of buffers that is never short of queued ones, as the program keeps it: each
// delivery's size is noted.
struct EndlessRing : CountingSink {
  static constexpr std::size_t buffer = 200;
  std::mutex sizesLock;
  std::vector<std::size_t> sizes;
  void frames(const void* data, std::size_t count) override {
    CountingSink::frames(data, count);
    std::lock_guard lock(sizesLock);
    sizes.push_back(count);
  }
  std::size_t framesWanted() override { return buffer - total % buffer; }
  std::size_t framesWantedWithin(std::size_t batch) override {
    const std::size_t next = framesWanted();
    return next + (batch > next ? (batch - next) / buffer * buffer : 0);
  }
};

TEST(CaptureLoop, AClockPacedSourceHandsOverTheWholeBuffersOfABatchAtOnce) {
  // As a server's cycle would: one wake-up for a batch's buffers, never a piece of one.
  struct Case {
    std::size_t batch, each;
  };
  for (const Case c : {Case{800, 800}, Case{700, 600}, Case{0, 200}, Case{150, 200}}) {
    SCOPED_TRACE(testing::Message() << "batch " << c.batch);
    Source source(Kind::alwaysFull);
    EndlessRing sink;
    LoopTiming t = timing();
    t.clockOnly = true;
    t.batchFrames = c.batch;
    CaptureLoop loop(source, t);
    loop.start(sink);
    ASSERT_TRUE(within(20s, [&] { return sink.total >= 6 * c.each; }));
    stopWithin(loop, 5s);
    std::lock_guard lock(sink.sizesLock);
    for (std::size_t n : sink.sizes) EXPECT_EQ(n, c.each);
  }
}

TEST(PacedStep, ABatchGoesWhenItsLastFrameIsDueAndNoFrameNobodyWants) {
  const Clock::time_point t0{};
  frameClock::Pace pace{t0, 44100, 0};
  pace.consumed = 1000;
  const Clock::time_point batchDue = pace.timeOf(1800);  // 800 frames wanted
  struct Case {
    const char* what;
    Clock::time_point now;
    std::size_t wanted;
    bool wholeStream;
    std::size_t frames;
  };
  const Case cases[] = {
      {"a nanosecond early", batchDue - 1ns, 800, false, 0},
      {"just due", batchDue, 800, false, 800},
      // Late: what is due beyond the buffers would have nowhere to go.
      {"a second late", batchDue + 1s, 800, false, 800},
      // A reader of the whole stream takes a period at a time, and all that is due.
      {"a reader, a period due", pace.timeOf(1000 + period), 800, true, period},
      {"a reader, late", pace.timeOf(1000 + 700), 800, true, 700},
      {"a sink that cannot tell", pace.timeOf(1000 + period - 1), FrameSink::unknownWanted, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PacedStep step = pacedStep(pace, c.now, c.wanted, c.wholeStream, period);
    EXPECT_EQ(step.frames, c.frames);
    if (c.frames == 0) {
      EXPECT_GT(step.due, c.now);
    }
  }
}

TEST(PacedStep, WakesAtAnyIntervalsNeitherDriftNorStall) {
  // Whatever fraction of a frame each wake leaves is carried to the next: over ten
  // seconds of wakes 7.3 ms apart no frame goes before it is due, and never a whole
  // period that is due stays behind.
  for (const uint32_t r : {44100u, 10000u, 100u}) {
    SCOPED_TRACE(r);
    frameClock::Pace pace{Clock::time_point{}, r, 0};
    const std::size_t each = std::max<std::size_t>(r / 50, 1);
    Clock::time_point now = pace.origin;
    for (int k = 0; k < 1370; ++k) {
      now += 7300us;
      pace.consumed += pacedStep(pace, now, FrameSink::unknownWanted, true, each).frames;
      const uint64_t due = frameClock::framesIn(now - pace.origin, r);
      ASSERT_LE(pace.consumed, due);
      ASSERT_LT(due - pace.consumed, each);
    }
  }
}

TEST(CaptureLoop, StopInterruptsAReadThatNeverReturns) {
  Source source(Kind::blockingRead);
  Sink sink;
  CaptureLoop loop(source, timing());
  loop.start(sink);
  ASSERT_TRUE(within(10s, [&] { return source.inRead.load(); }));
  stopWithin(loop, 5s);
  EXPECT_EQ(source.releases, 1) << "the device is let go on the capture thread";
  EXPECT_EQ(sink.failures, 0) << "a stop is not a failure";
}

TEST(CaptureLoop, ADeviceThatStopsDeliveringIsReportedOnceWithItsName) {
  for (Kind kind : {Kind::silent, Kind::blockingRead}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Source source(kind);
    Sink sink;
    CaptureLoop loop(source, timing(1s));
    loop.start(sink);
    ASSERT_TRUE(within(20s, [&] { return sink.failures > 0; }));
    stopWithin(loop, 5s);
    EXPECT_EQ(sink.failures, 1);
    EXPECT_EQ(sink.reason, "Essai : aucun échantillon depuis 1 s");
    EXPECT_FALSE(source.open);
  }
}

TEST(CaptureLoop, RestsWithTheDeviceReleasedUntilABufferIsQueued) {
  Source source(Kind::alwaysFull);
  Sink sink;
  CaptureLoop loop(source, timing());
  loop.start(sink);
  ASSERT_TRUE(within(10s, [&] { return sink.total > 0; }));
  sink.wanted = 0;
  ASSERT_TRUE(within(10s, [&] { return !source.open; })) << "resting keeps the device";
  const int readsResting = source.reads;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(source.reads, readsResting) << "a resting thread reads nothing";
  sink.wanted = 200;
  loop.bufferQueued();
  ASSERT_TRUE(within(10s, [&] { return source.open && source.reads > readsResting; }));
  EXPECT_EQ(source.begins, 2);
  stopWithin(loop, 5s);
  EXPECT_EQ(sink.failures, 0);
}

TEST(CaptureLoop, AProgramThatQueuesEveryBufferAsTheLastFillsIsNeverRested) {
  // Asked right after each delivery, the queue says it wants nothing: the program
  // queues its next buffer a moment later, every period.
  Source source(Kind::alwaysFull);
  Sink sink;
  sink.wanted = 0;
  CaptureLoop loop(source, timing());
  loop.start(sink);
  const auto end = Clock::now() + 1500ms;
  while (Clock::now() < end) {
    loop.bufferQueued();
    std::this_thread::sleep_for(1'000'000us * period / rate);
  }
  EXPECT_EQ(source.releases, 0) << "rested while buffers were being queued";
  EXPECT_EQ(source.begins, 1);
  stopWithin(loop, 5s);
}

TEST(CaptureLoop, StopWhileRestingEndsTheThread) {
  Source source(Kind::alwaysFull);
  Sink sink;
  sink.wanted = 0;
  CaptureLoop loop(source, timing());
  loop.start(sink);
  ASSERT_TRUE(within(10s, [&] { return source.releases > 0; }));
  stopWithin(loop, 5s);
  EXPECT_EQ(source.begins, 1) << "not taken back to be closed at once";
}

}  // namespace
