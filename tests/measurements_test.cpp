// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a picture against what the samples were made of: tones, squares and
// ramps built here from their own definitions, at the screen's 81 points, with the
// accuracy the README promises; and the statistics of many pictures against numpy's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "measure/measurements.h"
#include "measure/statistics.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr int points = 81;
const VoltScale twoVoltsPerDiv = nominalScale(2);  // 8 V at full scale

std::vector<int16_t> samples(const std::function<double(double)>& signal, int n = points) {
  std::vector<int16_t> s(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) s[static_cast<std::size_t>(k)] = static_cast<int16_t>(std::lround(signal(k)));
  return s;
}

// A sine of `hertz` sampled at `rate`, amplitude in raw units.
std::vector<int16_t> sine(double hertz, double rate, double amplitude, double phase = 0, double offset = 0) {
  return samples([=](double k) { return offset + amplitude * std::sin(2 * pi * hertz * k / rate + phase); });
}

MeasureSet one(const std::vector<int16_t>& a, double rate, VoltScale scale = twoVoltsPerDiv) {
  return measureTraces({a, scale}, {{}, scale}, rate);
}

MeasureSet two(const std::vector<int16_t>& a, const std::vector<int16_t>& b, double rate) {
  return measureTraces({a, twoVoltsPerDiv}, {b, twoVoltsPerDiv}, rate);
}

double of(const MeasureSet& s, Measure m, int c = 0) {
  const Figure& f = s.of(m, c);
  EXPECT_TRUE(f.ok()) << measureRow(m).key << ": " << f.why;
  return f.value;
}

// Each case at 24 starting phases: the picture may start anywhere in the tone.
constexpr int phases = 24;

TEST(Measurements, TonesReadTheirFrequencyAndRmsAtEveryPhase) {
  const struct {
    double hertz, rate;
  } cases[] = {{1000, 10000}, {1000, 44100}, {1000, 20000}, {440, 10000}, {997, 44100}, {50, 1000}, {3000, 44100}};
  for (const auto& c : cases) {
    for (int p = 0; p < phases; ++p) {
      SCOPED_TRACE(testing::Message() << c.hertz << " Hz at " << c.rate << " S/s, phase " << p);
      const MeasureSet s = one(sine(c.hertz, c.rate, 32767, 2 * pi * p / phases), c.rate);
      EXPECT_NEAR(of(s, Measure::frequency), c.hertz, c.hertz * 0.0005);
      EXPECT_NEAR(of(s, Measure::period), 1 / c.hertz, 0.0005 / c.hertz);
      // Full scale at 2 V/div is 8 V: 32767 raw is 8 V less one raw unit.
      const double peak = 32767.0 / 32768 * 8;
      EXPECT_NEAR(of(s, Measure::rms), peak / std::sqrt(2.0), 0.001 * peak / std::sqrt(2.0));
      EXPECT_NEAR(of(s, Measure::acRms), peak / std::sqrt(2.0), 0.001 * peak / std::sqrt(2.0));
      EXPECT_NEAR(of(s, Measure::mean), 0, 0.001 * peak);
      EXPECT_NEAR(of(s, Measure::duty), 50, 0.5);
      // From -80 % to 80 % of the peak: 2 asin(0.8) of the tone's 2 pi.
      EXPECT_NEAR(of(s, Measure::rise), std::asin(0.8) / (pi * c.hertz), 1 / c.rate);
      EXPECT_NEAR(of(s, Measure::fall), std::asin(0.8) / (pi * c.hertz), 1 / c.rate);
    }
  }
}

TEST(Measurements, LevelsAreTheSamplesOwnInVoltsOfTheScale) {
  // A sine of 10000 raw about 4000: its levels, and through a calibrated scale of 1.6 V
  // at full scale.
  const std::vector<int16_t> x = sine(1000, 10000, 10000, 0.3, 4000);
  int16_t hi = x[0], lo = x[0];
  for (int16_t v : x) hi = std::max(hi, v), lo = std::min(lo, v);
  for (const VoltScale scale : {twoVoltsPerDiv, VoltScale{1.6}}) {
    SCOPED_TRACE(scale.fullScale);
    const MeasureSet s = one(x, 10000, scale);
    const double v = scale.fullScale / 32768;
    EXPECT_DOUBLE_EQ(of(s, Measure::maximum), hi * v);
    EXPECT_DOUBLE_EQ(of(s, Measure::minimum), lo * v);
    EXPECT_DOUBLE_EQ(of(s, Measure::peakToPeak), (hi - lo) * v);
    EXPECT_NEAR(of(s, Measure::mean), 4000 * v, 0.001 * 4000 * v);
    EXPECT_NEAR(of(s, Measure::acRms), 10000 / std::sqrt(2.0) * v, 0.001 * 10000 * v);
    EXPECT_NEAR(of(s, Measure::rms), std::sqrt(4000.0 * 4000 + 10000.0 * 10000 / 2) * v, 0.001 * 10000 * v);
  }
}

// A square with straight edges `edge` samples long, high a fraction `duty` of its period.
std::vector<int16_t> square(double period, double duty, double edge, double start, double low, double high) {
  return samples([=](double k) {
    const double t = std::fmod(k - start + 10 * period, period);  // from the start of a rising edge
    const double highFor = duty * period;                         // middle of the rise to middle of the fall
    double level;
    if (t < edge) level = t / edge;
    else if (t < highFor) level = 1;
    else if (t < highFor + edge) level = 1 - (t - highFor) / edge;
    else level = 0;
    return low + (high - low) * level;
  });
}

TEST(Measurements, SquaresReadTheirDutyCycleAndEdges) {
  const struct {
    double period, duty, edge, rate;
  } cases[] = {
      {20, 0.25, 1, 10000},   // 500 Hz, 25 %
      {40, 0.25, 4, 44100},   // 1102.5 Hz, 25 %, slower edges
      {40, 0.75, 2, 44100},
      {25, 0.5, 3, 20000},
      {10, 0.3, 1, 10000},
  };
  for (const auto& c : cases) {
    for (double start : {0.0, 3.5, 7.25}) {
      SCOPED_TRACE(testing::Message() << "period " << c.period << ", duty " << c.duty << ", edge " << c.edge
                                      << ", from " << start);
      const MeasureSet s = one(square(c.period, c.duty, c.edge, start, -20000, 20000), c.rate);
      EXPECT_NEAR(of(s, Measure::duty), 100 * c.duty, 0.5);
      EXPECT_NEAR(of(s, Measure::frequency), c.rate / c.period, c.rate / c.period * 0.0005);
      // 10 % to 90 % of an edge: 0.8 of it, within one sample.
      EXPECT_NEAR(of(s, Measure::rise) * c.rate, 0.8 * c.edge, 1);
      EXPECT_NEAR(of(s, Measure::fall) * c.rate, 0.8 * c.edge, 1);
    }
  }
}

TEST(Measurements, ARampEdgeReadsItsRiseTimeWithinOneSample) {
  for (const double length : {5.0, 12.0, 30.5, 60.0}) {
    SCOPED_TRACE(length);
    // Low, a straight rise of `length` samples from sample 10, then high.
    const std::vector<int16_t> x =
        samples([=](double k) { return k < 10 ? -30000 : k > 10 + length ? 30000 : -30000 + 60000 * (k - 10) / length; });
    const MeasureSet s = one(x, 44100);
    EXPECT_NEAR(of(s, Measure::rise) * 44100, 0.8 * length, 1);
    EXPECT_EQ(s.of(Measure::fall, 0).why, missing::noEdge);
    EXPECT_EQ(s.of(Measure::frequency, 0).why, missing::noPeriod);
  }
}

TEST(Measurements, PhaseAndGainOfBAgainstA) {
  const struct {
    double rate, lagDegrees, gain;
  } cases[] = {
      {10000, 90, 0.5},  {44100, 90, 0.5},   {10000, -90, 1},  {20000, 45, 2},
      {10000, 179, 0.1}, {44100, -135, 0.5}, {10000, 0, 0.25},
  };
  for (const auto& c : cases) {
    for (int p = 0; p < phases; p += 5) {
      SCOPED_TRACE(testing::Message() << c.rate << " S/s, B lags " << c.lagDegrees << "°, gain " << c.gain
                                      << ", phase " << p);
      const double start = 2 * pi * p / phases, amplitude = 30000 / std::max(1.0, c.gain);
      const MeasureSet s = two(sine(1000, c.rate, amplitude, start),
                               sine(1000, c.rate, amplitude * c.gain, start - c.lagDegrees * pi / 180), c.rate);
      EXPECT_NEAR(of(s, Measure::phase, 1), c.lagDegrees, 1);
      EXPECT_NEAR(of(s, Measure::gain, 1), 20 * std::log10(c.gain), 0.05);
    }
  }
}

TEST(Measurements, ANoisyToneStillCrossesOncePerPeriod) {
  // Deterministic noise of ±15 % of the amplitude on a tone of 8 samples a period.
  uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 2;
  };
  const std::vector<int16_t> x = samples([&](double k) { return 20000 * std::sin(2 * pi * k / 8) + 3000 * noise(); });
  const MeasureSet s = one(x, 8000);
  EXPECT_NEAR(of(s, Measure::frequency), 1000, 10);
}

TEST(Measurements, WhatASpanCannotGiveSaysWhy) {
  const std::vector<int16_t> flat(points, 1200);
  const std::vector<int16_t> slow = sine(10, 10000, 20000);  // a tenth of a period
  const MeasureSet f = one(flat, 10000), s = one(slow, 10000);
  EXPECT_EQ(f.of(Measure::frequency, 0).why, missing::flat);
  EXPECT_EQ(f.of(Measure::rise, 0).why, missing::flat);
  EXPECT_DOUBLE_EQ(of(f, Measure::mean), 1200.0 / 32768 * 8);
  EXPECT_DOUBLE_EQ(of(f, Measure::peakToPeak), 0);
  EXPECT_EQ(s.of(Measure::frequency, 0).why, missing::noPeriod);
  EXPECT_EQ(s.of(Measure::duty, 0).why, missing::noPeriod);
  // Off channels, and the pair's figures without B.
  EXPECT_EQ(f.of(Measure::rms, 1).why, missing::off);
  EXPECT_EQ(f.of(Measure::phase, 1).why, missing::off);

  // Between the channels: A silent, B silent, tones that do not share a frequency.
  const std::vector<int16_t> tone = sine(1000, 10000, 20000);
  EXPECT_EQ(two(flat, tone, 10000).of(Measure::gain, 1).why, missing::silentA);
  EXPECT_EQ(two(tone, flat, 10000).of(Measure::gain, 1).why, missing::silentB);
  EXPECT_EQ(two(tone, flat, 10000).of(Measure::phase, 1).why, missing::noPeriod);
  EXPECT_EQ(two(tone, sine(1250, 10000, 20000), 10000).of(Measure::phase, 1).why, missing::otherFrequency);

  // A span of one sample is its own level.
  const std::vector<int16_t> single{-4096};
  EXPECT_DOUBLE_EQ(of(one(single, 10000), Measure::rms), 1);
  EXPECT_DOUBLE_EQ(of(one(single, 10000), Measure::mean), -1);
}

TEST(Measurements, EveryRowHasItsOwnKeyInTheTablesOrder) {
  int k = 0;
  for (const MeasureRow& r : measureTable()) {
    EXPECT_EQ(static_cast<int>(r.measure), k++);
    EXPECT_EQ(&measureRow(r.measure), &r);
    for (const MeasureRow& o : measureTable())
      if (&o != &r) {
        EXPECT_NE(o.key, r.key);
      }
  }
  EXPECT_EQ(k, measureCount);
}

// ---- statistics -------------------------------------------------------------------------

// 1000 pictures of a triangle whose peak is 1000 + (i × 7919 mod 20000) raw, so that each
// picture's peak-to-peak is exact; numpy over the same values gives, at 2 V/div:
//   i = np.arange(1000); pp = 2 * (1000 + (i * 7919) % 20000) / 32768 * 8
//   pp.mean(), pp.std(), pp.min(), pp.max(), pp[-1]
TEST(Statistics, AThousandPicturesAgreeWithNumpy) {
  PictureStatistics stats;
  for (int i = 0; i < 1000; ++i) {
    const int peak = 1000 + (i * 7919) % 20000;
    const std::vector<int16_t> x = samples([peak](double k) {
      const double t = std::fmod(k, 20);
      return peak * (std::abs(t - 10) / 5 - 1) * -1;
    });
    stats.add(one(x, 10000));
  }
  const RunningStatistics& pp = stats.of(Measure::peakToPeak, 0);
  EXPECT_EQ(stats.pictures, 1000u);
  EXPECT_EQ(pp.count, 1000u);
  EXPECT_NEAR(pp.mean, 5.371337890625, 1e-12);
  EXPECT_NEAR(pp.deviation(), 2.819976754955099, 1e-12);
  EXPECT_DOUBLE_EQ(pp.lowest, 0.48828125);
  EXPECT_DOUBLE_EQ(pp.highest, 10.24951171875);
  EXPECT_DOUBLE_EQ(pp.last, 5.89892578125);
  // Channel B was off in every picture: nothing counted for it.
  EXPECT_EQ(stats.of(Measure::peakToPeak, 1).count, 0u);
}

TEST(Statistics, CloseValuesFarFromZeroLoseNoDigits) {
  // A sum of squares would lose every digit of the spread here: numpy gives
  //   x = 1e9 + np.array([4, 7, 13, 16]) / 10 -> x.std() = 0.47434164902527337
  RunningStatistics s;
  for (double v : {4, 7, 13, 16}) s.add(1e9 + v / 10);
  EXPECT_NEAR(s.deviation(), 0.47434164902527337, 1e-6);
  EXPECT_NEAR(s.mean, 1e9 + 1, 1e-6);
  RunningStatistics once;
  once.add(-3);
  EXPECT_EQ(once.deviation(), 0);
  EXPECT_EQ(once.lowest, -3);
  EXPECT_EQ(once.highest, -3);
}

}  // namespace
