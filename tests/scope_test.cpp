// SPDX-License-Identifier: GPL-3.0-or-later
// Scaling of the shown windows, trigger search and measurements, and the label texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/channel_tables.h"
#include "scope/labels.h"
#include "scope/measure.h"
#include "scope/scale.h"

namespace {

ChannelSettings defaults() {
  ChannelSettings c;
  setChannelDefaults(c);
  return c;
}

// ---- scaling --------------------------------------------------------------------------

TEST(Scaling, OneSample) {
  const float huge = std::numeric_limits<float>::infinity();
  const struct {
    int16_t raw;
    float gain;
    int16_t ground;
    int16_t scaled;
  } cases[] = {
      {32767, 1, 1, -400},     // -399.60
      {-32768, 1, 1, 400},     // 399.61
      {41, 1, 1, 0},           // -0.5 goes to the even neighbour
      {123, 1, 1, -2},         // -1.5
      {205, 1, 1, -2},         // -2.5
      {287, 1, 1, -4},         // -3.5
      {1, 1, 1, 0},
      {82, 1, 1, -1},
      {0, 1, 1, 0},
      {27000, 100, 1, -32767},  // -32926.8 saturates
      {-27000, 100, 1, 32767},
      {-32767, 82, 1, 32767},   // exactly the largest value kept
      {-32768, 82, 1, 32767},   // 32768 is out of range
      {-32768, -82, 1, -32767}, // -32768 is never stored
      {32767, -1, 1, 400},      // a negative gain inverts
      {-32768, -1, 1, -400},
      {32767, 0, 1, 0},
      {1000, 0.5f, 1, -6},      // -6.097
      {32767, FLT_MAX, 1, -32767},
      {-32768, FLT_MAX, 1, 32767},
      {1, huge, 1, -32767},
      {0, huge, 1, 0},
      {32767, 1, 0, 0},          // grounded, whatever the gain
      {-32768, FLT_MAX, 0, 0},
      {-32768, huge, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "raw " << c.raw << " gain " << c.gain << " ground " << c.ground);
    EXPECT_EQ(scaledSample(c.raw, c.gain, c.ground), c.scaled);
  }
}

// Sample k holds 82 k, so that a scaled element tells which index it came from: at gain g
// it becomes -g k, while an element outside the window keeps 82 k.
struct ScaleFixture : testing::Test {
  Samples a{}, b{};
  ChannelSettings channelA = defaults(), channelB = defaults();
  void SetUp() override {
    channelB.gain = 2;
    for (int k = 0; k < sampleCount; ++k) {
      a[k] = static_cast<int16_t>(82 * k);
      b[k] = static_cast<int16_t>(82 * k);
    }
  }
  // Elements first..first+80 of d are scaled at gain g, every other one raw.
  static void expectWindow(const Samples& d, int first, int g) {
    for (int k = 0; k < sampleCount; ++k) {
      SCOPED_TRACE(k);
      const bool inside = k >= first && k <= first + 80;
      EXPECT_EQ(d[k], inside ? -g * k : 82 * k);
    }
  }
};

TEST_F(ScaleFixture, WindowsOfTheThreeBlocks) {
  const struct {
    const char* what;
    ChannelSwitches on;
    int16_t startA, startB;
    int firstA, firstB;  // -1000: not scaled
  } cases[] = {
      {"only A, last possible start", {true, false}, 97, 50, 97, -1000},
      {"only A, from the start", {true, false}, 0, 50, 0, -1000},
      {"both: B follows A's start", {true, true}, 20, 50, 20, 20},
      {"only B, its own start", {false, true}, 20, 50, -1000, 50},
      {"only B, last possible start", {false, true}, 0, 97, -1000, 97},
      {"none", {false, false}, 20, 50, -1000, -1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    scaleSamples(c.startA, c.startB, c.on, a, b, channelA, channelB);
    expectWindow(a, c.firstA, 1);
    expectWindow(b, c.firstB, 2);
  }
}

TEST_F(ScaleFixture, GroundedChannelShowsZerosOthersUntouched) {
  channelA.groundFactor = 0;
  channelA.gain = 1e30f;
  scaleSamples(10, 10, {true, true}, a, b, channelA, channelB);
  for (int k = 0; k < sampleCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a[k], k >= 10 && k <= 90 ? 0 : 82 * k);
  }
  expectWindow(b, 10, 2);
}

// ---- measurement ----------------------------------------------------------------------

// A flat signal at `fill`, with runs of samples from..to (inclusive) set to a value.
struct Run {
  int from, to;
  int16_t value;
};
struct Wave {
  int16_t fill = -1000;
  std::vector<Run> runs;
};
Run at(int k, int16_t value) { return {k, k, value}; }

void fillSamples(Samples& d, const Wave& w) {
  std::fill(std::begin(d), std::end(d), w.fill);
  for (const Run& r : w.runs) std::fill(d + r.from, d + r.to + 1, r.value);
}

struct Measured {
  int16_t triggerPos;
  int32_t frequency;
  int16_t minSample, maxSample;
};

TEST(Measurement, OneChannel) {
  const struct {
    const char* what;
    Wave wave;
    int16_t level;
    int32_t sampleRate;
    Measured expected;
  } cases[] = {
      // Rising crossings at 5 (d5 < L, d7 >= L) and 15; the span 6..15 holds 3000 and -2000,
      // while -5000 at 5, -6000 at 16 and 9000 at 17 lie outside it.
      {"crossings at 5 and 15",
       {-1000, {at(5, -5000), at(7, 1000), at(8, 1000), at(10, 3000), at(14, -2000), at(16, -6000), at(17, 9000)}},
       1, 10000, {5, 1000, -2000, 3000}},
      {"trigger off still measures the period through 0",
       {-1000, {at(5, -5000), at(7, 1000), at(8, 1000), at(10, 3000), at(14, -2000), at(16, -6000), at(17, 9000)}},
       0, 10000, {0, 0, -2000, 3000}},
      {"a crossing only at 98 is none; the span starts at 99",
       {-1000, {at(98, -7000), at(100, 1000), at(110, -3000), at(122, 1000), at(121, -8000)}},
       1, 10000, {0, 0, -3000, 1000}},
      {"a crossing at 97 is the last one found",
       {-1000, {at(99, 1000), at(110, -3000), at(122, 1000)}}, 1, 10000, {97, 435, -3000, 1000}},
      // High from 7 to 149, low after: no rising crossing follows the first. 197 is the last
      // sample of the span; the rise from 197 to 199 is not a second crossing.
      {"no second crossing: the span ends at 197",
       {-1000, {{7, 149, 1000}, at(100, 5000), at(197, -4000), at(198, -9000), at(199, 9000)}},
       1, 10000, {5, 0, -4000, 5000}},
      {"a sample equal to the level starts no crossing, two later completes one",
       {0, {at(1, 5), at(3, 5), at(4, -1), at(6, 5), at(21, -1), at(23, 5)}}, 5, 10000, {4, 588, -1, 5}},
      {"shortest period: 3 samples at 44100 per second", {-1000, {at(3, 1000), at(6, 1000)}}, 1, 44100,
       {1, 14700, -1000, 1000}},
      {"longest period: 195 samples at 100 per second is 0.513 Hz", {-1000, {at(3, 1000), at(198, 1000)}}, 1,
       100, {1, 1, -1000, 1000}},
      {"62.5 Hz rounds to the even neighbour", {-1000, {at(3, 1000), at(35, 1000)}}, 1, 2000,
       {1, 62, -1000, 1000}},
      {"level 16000 above the whole signal", {-1000, {at(50, 15999), at(150, 15999)}}, 16000, 10000,
       {0, 0, -1000, 15999}},
      {"level -16000 on a silent input", {0, {}}, -16000, 10000, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Samples d;
    fillSamples(d, c.wave);
    ChannelSettings r = defaults();
    r.sampleRate = c.sampleRate;
    r.triggerLevel = 12345;  // the level argument is the one searched with
    r.frequency = 77;
    r.triggerPos = 33;
    measureChannel(d, c.level, r);
    EXPECT_EQ(r.triggerPos, c.expected.triggerPos);
    EXPECT_EQ(r.frequency, c.expected.frequency);
    EXPECT_EQ(r.minSample, c.expected.minSample);
    EXPECT_EQ(r.maxSample, c.expected.maxSample);
  }
}

// A period is as long as its samples last at the rate the device records at: at "0.2ms"
// that is 44100 per second, so a 1 kHz tone (44.1 samples) reads 1002 or 980, not 1136.
TEST(Measurement, FastestTimeBaseReadsTheRecordingRate) {
  std::set<int32_t> seen;
  // Tones starting at every 44th of a sample period.
  for (int phase = 0; phase < 44; ++phase) {
    Samples d;
    for (int k = 0; k < sampleCount; ++k)
      d[k] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * (k + phase / 44.0) / 44100)));
    ChannelSettings r = defaults();
    r.timePerDiv = timeBaseTable[0].timePerDiv;
    r.sampleRate = timeBaseTable[0].sampleRate;
    measureChannel(d, 1, r);
    SCOPED_TRACE(phase);
    EXPECT_NE(r.triggerPos, 0);
    EXPECT_TRUE(r.frequency == 1002 || r.frequency == 980) << r.frequency;
    seen.insert(r.frequency);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{980, 1002}));
}

// One division of ten samples is one caption's time on every row but the fastest.
TEST(Measurement, TenSamplesReadTheCaptionOnEveryRowButTheFastest) {
  Samples d;
  fillSamples(d, {-1000, {at(3, 1000), at(13, 1000)}});
  for (const TimeBaseRow& row : timeBaseTable) {
    SCOPED_TRACE(row.caption);
    ChannelSettings r = defaults();
    r.timePerDiv = row.timePerDiv;
    r.sampleRate = row.sampleRate;
    measureChannel(d, 1, r);
    const long caption = std::lround(1 / double{row.timePerDiv});
    EXPECT_EQ(r.frequency, &row == &timeBaseTable[0] ? 4410 : caption);
  }
}

TEST(Measurement, UnsetSampleRateGivesNoFrequency) {
  Samples d;
  fillSamples(d, {-1000, {at(7, 1000), at(17, 1000)}});
  ChannelSettings r{};  // no sample rate
  measureChannel(d, 1, r);
  EXPECT_EQ(r.triggerPos, 5);
  EXPECT_EQ(r.frequency, 0);
}

struct TwoChannels : testing::Test {
  Samples a{}, b{};
  ChannelSettings channelA = defaults(), channelB = defaults();
  void SetUp() override {
    // A crosses at 20 and 40; B at 33 and 53 through A's level.
    fillSamples(a, {-1000, {at(22, 2000), at(42, 2000), at(30, -3000)}});
    fillSamples(b, {-500, {at(35, 500), at(36, 700), at(55, 500)}});
    channelA.triggerLevel = 1;
    channelB.triggerLevel = 0;  // B's own level is not the one used with both on
  }
};

TEST_F(TwoChannels, BothOnSearchesBWithAsLevelThenShowsItFromAsStart) {
  measureChannels({true, true}, a, b, channelA, channelB);
  EXPECT_EQ(channelA.triggerPos, 20);
  EXPECT_EQ(channelA.frequency, 500);
  EXPECT_EQ(channelA.minSample, -3000);
  EXPECT_EQ(channelA.maxSample, 2000);
  EXPECT_EQ(channelB.frequency, 500) << "from B's own crossings at 33 and 53";
  EXPECT_EQ(channelB.minSample, -500);
  EXPECT_EQ(channelB.maxSample, 700);
  EXPECT_EQ(channelB.triggerPos, 20);
}

TEST_F(TwoChannels, OneChannelOnLeavesTheOtherRecordAlone) {
  const ChannelSettings before = channelB;
  measureChannels({true, false}, a, b, channelA, channelB);
  EXPECT_EQ(channelA.triggerPos, 20);
  EXPECT_EQ(channelB.triggerPos, before.triggerPos);
  EXPECT_EQ(channelB.frequency, before.frequency);
  EXPECT_EQ(channelB.maxSample, before.maxSample);

  // Only B: B's own level (off here) is used.
  channelA.frequency = 99;
  measureChannels({false, true}, a, b, channelA, channelB);
  EXPECT_EQ(channelB.triggerPos, 0);
  EXPECT_EQ(channelB.frequency, 0);
  EXPECT_EQ(channelB.maxSample, 700);
  EXPECT_EQ(channelA.frequency, 99);

  channelB.triggerLevel = 1;
  measureChannels({false, true}, a, b, channelA, channelB);
  EXPECT_EQ(channelB.triggerPos, 33);
  EXPECT_EQ(channelB.frequency, 500);

  const ChannelSettings a0 = channelA, b0 = channelB;
  measureChannels({false, false}, a, b, channelA, channelB);
  EXPECT_EQ(channelA.triggerPos, a0.triggerPos);
  EXPECT_EQ(channelB.triggerPos, b0.triggerPos);
  EXPECT_EQ(channelB.frequency, b0.frequency);
}

TEST_F(TwoChannels, ProcessingMeasuresRawSamplesThenScalesTheShownWindows) {
  processSamples({true, true}, a, b, channelA, channelB);
  EXPECT_EQ(channelA.maxSample, 2000) << "measured before scaling";
  EXPECT_EQ(a[19], -1000) << "before the window: raw";
  EXPECT_EQ(a[22], scaledSample(2000, 1, 1));
  EXPECT_EQ(b[35], scaledSample(500, 1, 1));
  EXPECT_EQ(b[20], scaledSample(-500, 1, 1));
  EXPECT_EQ(b[100], scaledSample(-500, 1, 1));
  EXPECT_EQ(b[101], -500);
}

// ---- labels ---------------------------------------------------------------------------

TEST(LabelTexts, Voltages) {
  const struct {
    int16_t sample;
    float voltsPerDiv;
    const char* text;
  } cases[] = {
      {16384, 1, "2.0v"},
      {-32768, 2, "-8.0v"},
      {-32768, 0.5f, "-2.0v"},
      {-32768, 1, "-4.0v"},
      {32767, 1, "4.0v"},  // 3.99988
      {32767, 2, "8.0v"},
      {100, 1, "0.0v"},    // 0.0122
      {0, 2, "0.0v"},
      {-100, 1, "0.0v"},   // no minus sign on a value shown as zero
      {-409, 1, "0.0v"},   // -0.0499
      {-205, 2, "-0.1v"},  // -0.05005
      // Exact halves go to the even tenth.
      {1024, 2, "0.2v"},    // 0.25
      {3072, 2, "0.8v"},    // 0.75
      {5120, 2, "1.2v"},    // 1.25
      {-1024, 2, "-0.2v"},
      {-3072, 2, "-0.8v"},
      {2048, 1, "0.2v"},
      {6144, 1, "0.8v"},
      {4096, 0.5f, "0.2v"},
      {12288, 0.5f, "0.8v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample << " at " << c.voltsPerDiv);
    EXPECT_EQ(voltageText(c.sample, nominalScale(c.voltsPerDiv)), c.text);
  }
}

TEST(LabelTexts, Frequencies) {
  EXPECT_EQ(frequencyText(1000), "1000hz");
  EXPECT_EQ(frequencyText(16667), "16667hz");
  EXPECT_EQ(frequencyText(1), "1hz");
  EXPECT_EQ(frequencyText(0), "hz");
}

struct Caption : CaptionSink {
  explicit Caption(std::string t = {}) : text(std::move(t)) {}
  std::string text;
  int writes = 0;
  void setCaption(std::string_view t) override {
    text = t;
    ++writes;
  }
};

TEST(LabelTexts, EachTickRewritesVoltagesAndTheFrequencyOnlyWithATriggerPoint) {
  Caption fa{"F="}, ma, na, fb{"F=1200hz"}, mb, nb;
  ChannelSettings a = defaults(), b = defaults();
  a.triggerPos = 12;
  a.frequency = 0;
  a.maxSample = 16384;
  a.minSample = -32768;
  a.voltsPerDiv = 1;
  b.triggerPos = 0;
  b.frequency = 440;
  b.maxSample = 32767;
  b.minSample = -100;
  updateLabels(a, b, nominalScale(a.voltsPerDiv), nominalScale(b.voltsPerDiv), {&fa, &ma, &na}, {&fb, &mb, &nb});
  EXPECT_EQ(fa.text, "F=hz");
  EXPECT_EQ(ma.text, "VM= 2.0v");
  EXPECT_EQ(na.text, "Vm= -4.0v");
  EXPECT_EQ(fb.text, "F=1200hz") << "no trigger point: the last text stays";
  EXPECT_EQ(fb.writes, 0);
  EXPECT_EQ(mb.text, "VM= 8.0v");
  EXPECT_EQ(nb.text, "Vm= 0.0v");

  b.triggerPos = 20;
  updateLabels(a, b, nominalScale(a.voltsPerDiv), nominalScale(b.voltsPerDiv), {&fa, &ma, &na}, {&fb, &mb, &nb});
  EXPECT_EQ(fb.text, "F=440hz");

  // Before any measurement the records hold zeros.
  updateLabels(ChannelSettings{}, defaults(), nominalScale(0), nominalScale(defaults().voltsPerDiv), {&fa, &ma, &na}, {&fb, &mb, &nb});
  EXPECT_EQ(ma.text, "VM= 0.0v");
  EXPECT_EQ(nb.text, "Vm= 0.0v");
  EXPECT_EQ(fa.text, "F=hz");
}

}  // namespace
