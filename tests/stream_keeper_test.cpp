// SPDX-License-Identifier: GPL-3.0-or-later
// The policy every live input shares, on a clock the test sets: when a source rests and
// when it does not, the stall and its text, one failure report, and the wake-up of a
// source that listens for a queued buffer.
#include "platform/wavein/stream_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = StreamKeeper::Clock;
using Verdict = StreamKeeper::Verdict;

struct Sink : FrameSink {
  std::size_t wanted = 0;
  bool stream = false;
  std::vector<std::string> failures;
  std::vector<uint64_t> skips;
  void frames(const void*, std::size_t) override {}
  void skipped(uint64_t n) override { skips.push_back(n); }
  void failed(MMRESULT, std::string_view why) override { failures.emplace_back(why); }
  std::size_t framesWanted() override { return wanted; }
  bool streamWanted() override { return stream; }
};

KeeperSetup setup(uint32_t rate = 10000, std::size_t delivery = 0) {
  KeeperSetup s;
  s.rate = rate;
  s.name = "Essai « x »";
  s.deliveryFrames = delivery;
  return s;
}

const int16_t someFrames[2 * 4] = {};

TEST(StreamKeeper, RestsOnlyAfterHalfASecondWithNothingWantedAndNothingQueued) {
  struct Case {
    const char* what;
    std::size_t wanted;
    bool stream, queuedEveryLook;
    bool rests;
  };
  const Case cases[] = {
      {"nothing wanted", 0, false, false, true},
      {"a buffer wanted", 200, false, false, false},
      {"a reader of the whole stream", 0, true, false, false},
      // Asked right after each completion the queue wants nothing, yet the program
      // queues its next buffer between two looks.
      {"a buffer queued between looks", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sink sink;
    sink.wanted = c.wanted;
    sink.stream = c.stream;
    StreamKeeper k(sink, setup());
    const Clock::time_point t0 = Clock::now();
    bool rested = false;
    for (auto t = 0ms; t <= 1000ms && !rested; t += 20ms) {
      k.frames(someFrames, 4);
      if (c.queuedEveryLook) k.bufferQueued();
      const StreamKeeper::Decision look = k.look(t0 + t);
      rested = look.verdict == Verdict::rest;
      if (rested) {
        EXPECT_GE(t, 500ms);
      }
      EXPECT_NE(look.verdict, Verdict::stop);
    }
    EXPECT_EQ(rested, c.rests);
    EXPECT_EQ(k.resting(), c.rests);
  }
}

TEST(StreamKeeper, AQueuedBufferWakesARestingSourceWhichThenGoesOnFromAGap) {
  Sink sink;
  StreamKeeper k(sink, setup());
  int wakes = 0;
  k.setWake([](void* n) { ++*static_cast<int*>(n); }, &wakes);
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(k.look(t0 + 600ms).verdict, Verdict::rest);
  EXPECT_EQ(k.look(t0 + 700ms).verdict, Verdict::rest) << "resting until it comes back";
  k.bufferQueued();
  EXPECT_EQ(wakes, 1);
  k.resumed(t0 + 800ms, 1234);
  EXPECT_EQ(sink.skips, std::vector<uint64_t>{1234}) << "the frames lost while resting";
  EXPECT_EQ(k.look(t0 + 800ms).verdict, Verdict::go) << "the buffer queued counts as wanted";
  k.bufferQueued();
  EXPECT_EQ(wakes, 1) << "only a source that listens is woken";
}

TEST(StreamKeeper, ListeningMissesNoBufferQueuedJustBefore) {
  Sink sink;
  StreamKeeper k(sink, setup());
  int wakes = 0;
  k.setWake([](void* n) { ++*static_cast<int*>(n); }, &wakes);
  k.look(Clock::now());
  k.bufferQueued();  // after the look, before the loop goes to sleep
  EXPECT_FALSE(k.listen());
  EXPECT_TRUE(k.listen());
  k.bufferQueued();
  EXPECT_EQ(wakes, 1);
  k.stopListening();
  k.bufferQueued();
  EXPECT_EQ(wakes, 1);
}

TEST(StreamKeeper, ASourceSilentWhileWantedFailsOnceWithItsName) {
  struct Case {
    uint32_t rate;
    std::size_t delivery;
    Clock::duration limit;
  };
  // Five seconds, or three of the instrument's buffers (2 s each at 100/s), or three of
  // the source's own deliveries.
  for (const Case c : {Case{10000, 0, 5s}, Case{100, 0, 6s}, Case{1000, 2000, 6s}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(StreamKeeper::stallLimitFor(c.rate, c.delivery), c.limit);
    Sink sink;
    sink.wanted = 200;
    StreamKeeper k(sink, setup(c.rate, c.delivery));
    const Clock::time_point t0 = Clock::now();
    const StreamKeeper::Decision first = k.look(t0);
    EXPECT_EQ(first.verdict, Verdict::go);
    EXPECT_GT(first.next, t0 + c.limit) << "asked again once the limit has passed";
    EXPECT_EQ(k.look(t0 + c.limit - 1ms).verdict, Verdict::go);
    EXPECT_EQ(k.look(first.next).verdict, Verdict::stop);
    EXPECT_EQ(k.look(first.next + 1s).verdict, Verdict::stop);
    k.failed(MMSYSERR_NODRIVER, "plus tard");
    ASSERT_EQ(sink.failures.size(), 1u);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(c.limit).count();
    EXPECT_EQ(sink.failures[0], "Essai « x » : aucun échantillon depuis " + std::to_string(seconds) + " s");
  }
}

TEST(StreamKeeper, NothingWantedIsAskedAgainWhenTheRestIsDue) {
  Sink sink;
  sink.wanted = 200;
  StreamKeeper k(sink, setup());
  const Clock::time_point t0 = Clock::now();
  k.look(t0);
  sink.wanted = 0;
  const StreamKeeper::Decision look = k.look(t0 + 10ms);
  EXPECT_EQ(look.verdict, Verdict::go);
  EXPECT_EQ(look.next, t0 + 500ms);
  // A timer set for then need not be set again for later.
  EXPECT_TRUE(k.rearm(look.next, t0 + 10ms));
  EXPECT_FALSE(k.rearm(t0 + 5s, t0 + 20ms));
  EXPECT_TRUE(k.rearm(t0 + 300ms, t0 + 20ms)) << "sooner";
  EXPECT_TRUE(k.rearm(t0 + 5s, t0 + 400ms)) << "the timer went off";
}

}  // namespace
