// SPDX-License-Identifier: GPL-3.0-or-later
// The edge search over a stream, as plain code: wherever the stream is cut into spans,
// the same triggers come out, at the same frames.
#include "measure/stream_trigger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stereo frames whose channel `channel` takes the values given, the other its negation.
std::vector<int16_t> stereo(const std::vector<int16_t>& values, int channel) {
  std::vector<int16_t> v(2 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    v[2 * i + static_cast<std::size_t>(channel)] = values[i];
    v[2 * i + 1 - static_cast<std::size_t>(channel)] = static_cast<int16_t>(-values[i]);
  }
  return v;
}

std::vector<uint64_t> triggersOf(const EdgeSettings& e, const std::vector<int16_t>& frames, std::size_t cut,
                                 uint64_t first) {
  std::vector<uint64_t> found;
  EdgeState s;
  const std::size_t n = frames.size() / 2;
  const auto add = [&found](uint64_t at) {
    found.push_back(at);
    return true;
  };
  scanEdges(s, e, frames.data(), cut, first, add);
  scanEdges(s, e, frames.data() + 2 * cut, n - cut, first + cut, add);
  return found;
}

TEST(StreamTrigger, EdgesAreFoundOnceWhereverTheStreamIsCut) {
  // Level 100, hysteresis 10: arming takes a sample below 90 (rising) or above 110.
  const std::vector<int16_t> ripple = {0, 50, 100, 95, 101, 89, 100, 120, 200, 105, 111, 100, 0, 100};
  struct Case {
    const char* name;
    Slope slope;
    int32_t hysteresis;
    uint64_t holdoff;
    std::vector<int16_t> values;
    std::vector<uint64_t> want;  // stream frames, the first being 1000
  };
  const Case cases[] = {
      {"rising: the dip to 95 is inside the hysteresis, the one to 89 arms again", Slope::rising, 10, 0, ripple,
       {1002, 1006, 1013}},
      {"rising without hysteresis: every dip below the level arms", Slope::rising, 0, 0, ripple,
       {1002, 1004, 1006, 1013}},
      {"falling: first above 110, then at or below 100", Slope::falling, 10, 0, ripple, {1011}},
      {"holdoff: an edge 4 frames after the last is let go, one 11 after is not", Slope::rising, 10, 5, ripple,
       {1002, 1013}},
      {"holdoff to the frame: 4 frames after the last is exactly the holdoff", Slope::rising, 10, 4, ripple,
       {1002, 1006, 1013}},
      {"the first frame cannot be an edge: nothing came before it to arm", Slope::rising, 0, 0, {500, 0, 500},
       {1002}},
      {"an edge at the last frame", Slope::rising, 0, 0, {0, 0, 0, 0, 500}, {1004}},
  };
  for (const Case& c : cases) {
    for (int channel : {0, 1}) {
      EdgeSettings e;
      e.channel = channel;
      e.slope = c.slope;
      e.level = 100;
      e.hysteresis = c.hysteresis;
      e.holdoffFrames = c.holdoff;
      const std::vector<int16_t> frames = stereo(c.values, channel);
      for (std::size_t cut = 0; cut <= c.values.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << c.name << ", channel " << channel << ", cut at " << cut);
        EXPECT_EQ(triggersOf(e, frames, cut, 1000), c.want);
      }
    }
  }
}

TEST(StreamTrigger, LevelOffNeverFiresAndAStopAtATriggerResumesAfterIt) {
  const std::vector<int16_t> frames = stereo({-5, 5, -5, 5, -5, 5}, 0);
  EdgeSettings e;
  e.level = 0;
  EdgeState s;
  EXPECT_EQ(scanEdges(s, e, frames.data(), 6, 0).count, 0u);

  e.level = 1;
  s = {};
  std::vector<uint64_t> seen;
  const EdgeScan first = scanEdges(s, e, frames.data(), 6, 0, [&](uint64_t at) {
    seen.push_back(at);
    return false;
  });
  EXPECT_EQ(first.count, 1u);
  ASSERT_EQ(seen, std::vector<uint64_t>{1});
  // The rest, from just after the one it stopped at.
  EXPECT_EQ(scanEdges(s, e, frames.data() + 4, 4, 2).count, 2u);
}

}  // namespace
