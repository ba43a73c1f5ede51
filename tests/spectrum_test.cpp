// SPDX-License-Identifier: GPL-3.0-or-later
// Known signals through the spectrum's real computation: FFTW, the windows, the peak
// readouts and the axes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "spectrum/peak_readout.h"
#include "spectrum/power_spectrum.h"
#include "spectrum/spectrum_axes.h"

namespace {

struct Tone {
  double frequency, amplitude;  // Hz, full scale 1
};

double dbOf(double amplitude) { return 20 * std::log10(amplitude); }
double amplitudeOf(double db) { return std::pow(10, db / 20); }

// n samples of a sum of sines, optionally as a 16-bit card would record them.
std::vector<float> signal(double rate, int n, std::initializer_list<Tone> tones, bool quantised = false) {
  std::vector<float> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (const Tone& t : tones) v += t.amplitude * std::sin(2 * std::numbers::pi * t.frequency * i / rate + 0.3);
    if (quantised) v = std::clamp(std::nearbyint(v * 32768), -32768.0, 32767.0) / 32768;
    s[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return s;
}

std::vector<float> powerOf(const std::vector<float>& samples, WindowKind kind) {
  PowerSpectrum spectrum;
  std::vector<float> power(samples.size() / 2 + 1);
  // Split as a ring would hand them over, so both runs are used.
  const std::size_t split = samples.size() / 3;
  spectrum.compute({samples.data(), split}, {samples.data() + split, samples.size() - split}, kind, power);
  return power;
}

struct ToneCase {
  const char* what;
  double rate;
  int size;
  WindowKind window;
  Tone tone;
  double hertzWithin, dbWithin;
};

TEST(Spectrum, ToneReadsItsFrequencyAndLevel) {
  const ToneCase cases[] = {
      {"1 kHz, Hann", 44100, 16384, WindowKind::hann, {1000, amplitudeOf(-6)}, 0.05, 0.1},
      {"-6 dBFS, flat top", 44100, 16384, WindowKind::flatTop, {1000, amplitudeOf(-6)}, 0.05, 0.1},
      {"half-way between bins, Hann", 44100, 1024, WindowKind::hann, {100.5 * 44100 / 1024, 0.5}, 0.05, 0.1},
      {"a quarter off a bin, flat top", 10000, 4096, WindowKind::flatTop, {(700.25) * 10000 / 4096.0, 0.01}, 0.05, 0.1},
      {"on a bin, rectangular", 44100, 8192, WindowKind::rectangular, {100.0 * 44100 / 8192, 0.25}, 0.01, 0.01},
      {"mains hum at the largest size", 10000, 65536, WindowKind::hann, {50, amplitudeOf(-40)}, 0.01, 0.1},
      {"near half the rate", 44100, 16384, WindowKind::hann, {20000, 0.5}, 0.05, 0.1},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto power = powerOf(signal(c.rate, c.size, {c.tone}), c.window);
    const auto peak = highestPeak(power, {c.rate, c.size, c.window});
    ASSERT_TRUE(peak);
    EXPECT_NEAR(peak->frequency, c.tone.frequency, c.hertzWithin);
    EXPECT_NEAR(dbOf(peak->amplitude), dbOf(c.tone.amplitude), c.dbWithin);
  }
}

TEST(Spectrum, TwoTonesTwentyDecibelsApartBothStandAsPeaks) {
  const double rate = 44100;
  const int n = 16384;
  const SpectrumShape shape{rate, n, WindowKind::hann};
  const auto power = powerOf(signal(rate, n, {{1000, amplitudeOf(-6)}, {1250, amplitudeOf(-26)}}), WindowKind::hann);
  const auto strong = highestPeak(power, shape);
  const auto weak = peakNear(power, shape, 1250, 3);
  ASSERT_TRUE(strong && weak);
  EXPECT_NEAR(strong->frequency, 1000, 0.05);
  EXPECT_NEAR(weak->frequency, 1250, 0.05);
  EXPECT_NEAR(dbOf(weak->amplitude), -26, 0.1);
  // Between them the spectrum falls far below the weaker one.
  const auto middle = static_cast<std::size_t>(std::lround(1125 / shape.binWidth()));
  EXPECT_LT(powerDb(power[middle]), -26 - 60);
}

// A full-scale 16-bit sine: 200 bins from its peak, Hann shows the card's quantisation
// noise, N / 2 bins sharing q^2 / 12 seen through the window's noise bandwidth; the
// rectangular window its own leakage, which the measure must tell apart.
TEST(Spectrum, FloorFarFromAFullScaleSineIsTheQuantisationNoise) {
  const double rate = 44100;
  const int n = 16384;
  // 997 Hz: its quantisation error repeats only once a second, so it spreads as noise.
  const auto samples = signal(rate, n, {{997, 32767.0 / 32768}}, true);
  const auto quantisationDb = [&](WindowKind kind) {
    const double q = 1.0 / 32768;
    return 10 * std::log10(4 * q * q / 12 * noiseBandwidth(kind) / n);
  };
  for (WindowKind kind : {WindowKind::hann, WindowKind::rectangular}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto power = powerOf(samples, kind);
    const auto peak = highestPeak(power, {rate, n, kind});
    ASSERT_TRUE(peak);
    const auto k = static_cast<std::size_t>(std::lround(peak->frequency / (rate / n)));
    double sum = 0;
    for (std::size_t i = k + 200; i < k + 300; ++i) sum += power[i];
    const double floorDb = 10 * std::log10(sum / 100);
    if (kind == WindowKind::rectangular) {
      EXPECT_GT(floorDb, -100) << "leakage";
    } else {
      EXPECT_LT(floorDb, -120);
      EXPECT_NEAR(floorDb, quantisationDb(kind), 3);
    }
  }
}

TEST(Spectrum, HarmonicDistortionSumsHarmonicsTwoToFive) {
  const double rate = 44100;
  const int n = 16384;
  const SpectrumShape shape{rate, n, WindowKind::hann};
  // 1 % of second, 0.5 % of third, 0.2 % of fifth; the sixth is not counted.
  const auto power = powerOf(
      signal(rate, n, {{1000, 0.5}, {2000, 0.005}, {3000, 0.0025}, {5000, 0.001}, {6000, 0.05}}), WindowKind::hann);
  const auto peak = highestPeak(power, shape);
  ASSERT_TRUE(peak);
  const auto thd = harmonicDistortion(power, shape, *peak);
  ASSERT_TRUE(thd);
  EXPECT_NEAR(*thd, std::sqrt(0.01 * 0.01 + 0.005 * 0.005 + 0.002 * 0.002), 1e-4);
  // A fundamental whose harmonics all lie above half the rate has none.
  const auto high = powerOf(signal(rate, n, {{15000, 0.5}}), WindowKind::hann);
  EXPECT_FALSE(harmonicDistortion(high, shape, *highestPeak(high, shape)));
}

// What stands in a silent or DC-only input's spectrum is arithmetic's own rounding,
// far below a 16-bit card's: it read as a tone ("998.99 Hz -130.85 dBV"). A tone of
// one step of the card's, the least it can record, still is one.
TEST(Spectrum, NoPeakStandsInSilenceOrDcButTheSmallestToneDoes) {
  const std::vector<float> zeros(8193, 0.0f);
  EXPECT_FALSE(highestPeak(zeros, {44100, 16384, WindowKind::hann}));
  const float dc = 1234.0f / 32768;
  for (WindowKind kind : {WindowKind::hann, WindowKind::flatTop, WindowKind::rectangular})
    for (int n : {1024, 16384, 65536}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + std::to_string(n));
      const SpectrumShape shape{44100, n, kind};
      const auto power = powerOf(std::vector<float>(static_cast<std::size_t>(n), dc), kind);
      EXPECT_FALSE(highestPeak(power, shape)) << highestPeak(power, shape)->frequency << " Hz";
      const auto quiet = powerOf(signal(44100, n, {{1000, 1.0 / 32768}}, true), kind);
      const auto peak = highestPeak(quiet, shape);
      ASSERT_TRUE(peak);
      EXPECT_NEAR(peak->frequency, 1000, 2 * shape.binWidth());
    }
}

TEST(SpectrumAxes, OneKilohertzLandsOnItsPixel) {
  // 44.1 kHz, 16384 frames, 1000 pixels: the axis runs from 2.69 Hz to 22050 Hz.
  const auto linear = frequencyAxis(FrequencyScale::linear, 44100, 16384, 1000);
  const auto log = frequencyAxis(FrequencyScale::logarithmic, 44100, 16384, 1000);
  EXPECT_NEAR(linear.x(1000), 45.23, 0.01);
  EXPECT_NEAR(log.x(1000), 656.72, 0.01);
  EXPECT_NEAR(linear.x(22050), 1000, 1e-9);
  EXPECT_NEAR(log.x(44100.0 / 16384), 0, 1e-9);
  for (const auto& axis : {linear, log}) EXPECT_NEAR(axis.frequency(axis.x(1000)), 1000, 1e-9);
}

TEST(SpectrumAxes, LevelsInDbvFollowTheFullScale) {
  // A full-scale sine of 8 V peak (nominally 4 divisions at 2 V/div) is 5.66 V RMS.
  EXPECT_NEAR(dbvOfFullScale(8), 15.05, 0.01);
  EXPECT_NEAR(dbvOfFullScale(2), 3.01, 0.01);
  const auto dbfs = levelAxis(LevelUnit::dBFS, 8, 400);
  const auto dbv = levelAxis(LevelUnit::dBV, 8, 400);
  EXPECT_EQ(dbfs.top, 0);
  EXPECT_EQ(dbv.top, 20);
  EXPECT_NEAR(dbfs.y(-80), 200, 1e-9);
  EXPECT_NEAR(dbv.level(dbv.y(-3)), -3, 1e-9);
}

}  // namespace
