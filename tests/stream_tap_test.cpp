// SPDX-License-Identifier: GPL-3.0-or-later
// The tap of the whole stream: every frame once and in order, stream starts and the
// source's gaps where they happened, and a slow reader told exactly what it lost.
#include "platform/wavein/stream_tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

// Frame i of a ramp carries its index: left the low 16 bits, right the next 16.
void rampInto(std::vector<int16_t>& out, uint64_t first, std::size_t count) {
  out.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const uint64_t n = first + i;
    out[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF));
    out[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>((n >> 16) & 0xFFFF));
  }
}

uint64_t indexOf(const int16_t* frame) {
  return static_cast<uint16_t>(frame[0]) | static_cast<uint64_t>(static_cast<uint16_t>(frame[1])) << 16;
}

struct Written {
  uint64_t frames = 0;  // ramp frames written so far
  void put(StreamTap& tap, std::size_t count) {
    std::vector<int16_t> v;
    rampInto(v, frames, count);
    tap.write(v.data(), count);
    frames += count;
  }
};

TEST(StreamTap, SpansStopAtStreamStartsAndGapsAndSayWhatHappenedBeforeThem) {
  StreamTap tap;
  TapReader reader(tap);
  EXPECT_TRUE(tap.wanted());
  Written w;
  tap.begin(44100);
  w.put(tap, 10);
  tap.skip(7);
  w.put(tap, 5);
  tap.begin(10000);
  w.put(tap, 3);
  tap.skip(0);  // lost, but the source cannot say how many
  w.put(tap, 2);

  std::vector<int16_t> out(2 * 100);
  struct Want {
    std::size_t frames;
    uint32_t rate;
    bool newStream;
    uint64_t gap;
    bool gapMarked;
  };
  const Want want[] = {{10, 44100, true, 0, false}, {5, 44100, false, 7, true}, {3, 10000, true, 0, false},
                       {2, 10000, false, 0, true}};
  uint64_t next = 0;
  for (const Want& x : want) {
    const TapReader::Span s = reader.read(out.data(), 100);
    EXPECT_EQ(s.frames, x.frames);
    EXPECT_EQ(s.rate, x.rate);
    EXPECT_EQ(s.newStream, x.newStream);
    EXPECT_EQ(s.gap, x.gap);
    EXPECT_EQ(s.gapMarked, x.gapMarked);
    EXPECT_EQ(s.overrun, 0u);
    for (std::size_t i = 0; i < s.frames; ++i) EXPECT_EQ(indexOf(&out[2 * i]), next + i);
    next += s.frames;
  }
  const TapReader::Span none = reader.read(out.data(), 100);
  EXPECT_EQ(none.frames, 0u);
  EXPECT_FALSE(none.newStream || none.gapMarked);
  EXPECT_EQ(reader.gapFrames(), 7u);
  EXPECT_EQ(reader.gaps(), 2u);
}

TEST(StreamTap, AReaderBeginsAtTheNewestFrameAndAStartWithNoFrameYetWaitsForOne) {
  StreamTap tap;
  Written w;
  tap.begin(20000);
  w.put(tap, 50);
  EXPECT_FALSE(tap.wanted());
  TapReader reader(tap);
  std::vector<int16_t> out(2 * 64);
  EXPECT_EQ(reader.read(out.data(), 64).frames, 0u);
  tap.begin(5000);
  const TapReader::Span early = reader.read(out.data(), 64);
  EXPECT_EQ(early.frames, 0u);
  EXPECT_FALSE(early.newStream);
  w.put(tap, 4);
  const TapReader::Span s = reader.read(out.data(), 64);
  EXPECT_EQ(s.frames, 4u);
  EXPECT_TRUE(s.newStream);
  EXPECT_EQ(s.rate, 5000u);
  EXPECT_EQ(indexOf(&out[0]), 50u);
}

TEST(StreamTap, AReaderLeftBehindByMoreThanTheRingLosesExactlyTheOldestFrames) {
  StreamTap tap;
  TapReader reader(tap);
  tap.begin(44100);
  Written w;
  const std::size_t extra = 1234;
  // In pieces, as deliveries come, one of them larger than the ring.
  w.put(tap, 1000);
  w.put(tap, StreamTap::capacity + extra - 1000 - 300);
  w.put(tap, 300);
  std::vector<int16_t> out(2 * 4096);
  const TapReader::Span s = reader.read(out.data(), 4096);
  EXPECT_EQ(s.overrun, extra);
  EXPECT_EQ(s.frames, 4096u);
  EXPECT_TRUE(s.newStream);
  EXPECT_EQ(indexOf(&out[0]), extra);
  uint64_t total = s.frames;
  while (true) {
    const TapReader::Span more = reader.read(out.data(), 4096);
    if (more.frames == 0) break;
    EXPECT_EQ(more.overrun, 0u);
    total += more.frames;
  }
  EXPECT_EQ(total + reader.overrunFrames(), w.frames);
}

// A writer and a reader on two threads, writing and reading pieces of random sizes with
// stream starts and gaps in between: every frame arrives once and in order, each mark
// at its frame, and what was lost is counted, never skipped silently.
TEST(StreamTap, ConcurrentReaderSeesEveryFrameInOrderOrCountsWhatItLost) {
  for (const bool slowReader : {false, true}) {
    StreamTap tap;
    TapReader reader(tap);
    constexpr uint64_t total = 3'000'000;
    std::vector<uint64_t> startsAt, gapsAt;  // frame index of each mark, as written
    std::atomic<bool> done{false};
    std::atomic<uint64_t> readUpTo{0}, writtenFrames{0};
    std::thread writer([&] {
      std::mt19937 random(slowReader ? 7 : 3);
      Written w;
      std::vector<int16_t> v;
      while (w.frames < total) {
        const auto roll = random() % 100;
        if (roll == 0) {
          startsAt.push_back(w.frames);
          tap.begin(roll % 2 ? 44100 : 10000);
        } else if (roll == 1) {
          gapsAt.push_back(w.frames);
          tap.skip(random() % 50);
        }
        // A reader that keeps up is never lapped, however the threads are scheduled.
        while (!slowReader && w.frames - readUpTo.load() > StreamTap::capacity / 2) std::this_thread::yield();
        w.put(tap, 1 + random() % 1500);
      }
      writtenFrames.store(w.frames);
      done.store(true);
    });
    std::mt19937 random(11);
    std::vector<int16_t> out(2 * 8192);
    uint64_t expected = 0, lost = 0, newStreams = 0, gaps = 0;
    while (true) {
      const bool finished = done.load();
      const TapReader::Span s = reader.read(out.data(), 1 + random() % 8192);
      expected += s.overrun;
      lost += s.overrun;
      if (s.frames > 0) {
        ASSERT_EQ(indexOf(&out[0]), expected) << "a frame lost without being counted";
        for (std::size_t i = 1; i < s.frames; ++i) ASSERT_EQ(indexOf(&out[2 * i]), expected + i);
        newStreams += s.newStream;
        gaps += s.gapMarked;
      }
      expected += s.frames;
      readUpTo.store(expected);
      if (finished && s.frames == 0 && s.overrun == 0) break;
      if (slowReader) std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 400));
    }
    writer.join();
    EXPECT_EQ(expected, writtenFrames.load());
    EXPECT_EQ(reader.overrunFrames(), lost);
    if (!slowReader) {
      EXPECT_EQ(lost, 0u);
      // The reader's own first frames count as a stream's start besides the written ones
      // (unless the first mark was at the very first frame).
      const uint64_t firstIsMark = !startsAt.empty() && startsAt.front() == 0;
      EXPECT_EQ(newStreams, startsAt.size() + 1 - firstIsMark);
      EXPECT_EQ(gaps, gapsAt.size());
    } else {
      EXPECT_GT(lost, 0u) << "the slow reader was meant to fall behind";
    }
  }
}

// Looking back, without a reader: what the ring holds comes back as written, what it no
// longer holds (or never did) does not, and the runs of the source end at its starts
// and gaps.
TEST(StreamTap, ReadBackGivesWhatTheRingHoldsAndRunsEndAtStartsAndGaps) {
  StreamTap tap;
  Written w;
  std::vector<int16_t> out(2 * 300);
  EXPECT_FALSE(tap.readBack(0, 1, out.data())) << "nothing written yet";
  EXPECT_EQ(tap.runAt(0).rate, 0u);
  tap.begin(44100);
  w.put(tap, 1000);
  tap.skip(5);
  w.put(tap, 1000);
  tap.begin(10000);
  w.put(tap, 500);
  ASSERT_TRUE(tap.readBack(900, 300, out.data()));
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(indexOf(&out[2 * i]), 900 + i);
  EXPECT_FALSE(tap.readBack(2400, 101, out.data())) << "past the newest frame";
  struct Want {
    uint64_t frame, begin, end;
    uint32_t rate;
  };
  for (const Want x : {Want{0, 0, 1000, 44100}, Want{999, 0, 1000, 44100}, Want{1000, 1000, 2000, 44100},
                       Want{2499, 2000, 2500, 10000}, Want{2500, 0, 0, 0}}) {
    SCOPED_TRACE(x.frame);
    const StreamTap::Run r = tap.runAt(x.frame);
    EXPECT_EQ(r.rate, x.rate);
    if (x.rate == 0) continue;
    EXPECT_EQ(r.begin, x.begin);
    EXPECT_EQ(r.end, x.end);
  }
  // Once written over, the oldest frames are gone, and the run begins where the ring does.
  w.put(tap, StreamTap::capacity - 2000);
  EXPECT_FALSE(tap.readBack(499, 2, out.data()));
  EXPECT_TRUE(tap.readBack(500, 2, out.data()));
  EXPECT_EQ(indexOf(&out[0]), 500u);
  EXPECT_EQ(tap.runAt(200).rate, 0u);
  EXPECT_EQ(tap.runAt(2000).begin, 2000u);
  EXPECT_EQ(tap.runAt(2000).end, w.frames);
}

}  // namespace
