// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's thread on a tap the test writes known signals into: what it computes,
// when it starts over, and that it lets the tap go when stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/wavein/stream_tap.h"
#include "spectrum/spectrum_worker.h"

namespace {

using namespace std::chrono_literals;

// Writes stereo sines into a tap, one call per run of frames, so that the worker sees
// each run whole; the phase goes on from one run to the next.
class Writer {
 public:
  explicit Writer(StreamTap& tap, uint32_t rate = 44100) : tap_(tap), rate_(rate) { tap_.begin(rate); }
  void tones(std::size_t frames, double left, double leftAmplitude, double right, double rightAmplitude) {
    std::vector<int16_t> v(2 * frames);
    for (std::size_t i = 0; i < frames; ++i, ++t_) {
      const double time = static_cast<double>(t_) / rate_;
      v[2 * i] = static_cast<int16_t>(std::lround(32767 * leftAmplitude * std::sin(2 * std::numbers::pi * left * time)));
      v[2 * i + 1] =
          static_cast<int16_t>(std::lround(32767 * rightAmplitude * std::sin(2 * std::numbers::pi * right * time)));
    }
    tap_.write(v.data(), frames);
  }

 private:
  StreamTap& tap_;
  uint32_t rate_;
  uint64_t t_ = 0;
};

class SpectrumWorkerTest : public ::testing::Test {
 protected:
  SpectrumWorkerTest() : worker(tap, [this] { wakes.fetch_add(1); }) {
    worker.setInterval(2ms);
    settings.size = 4096;
    settings.channels = {true, true};
    worker.setSettings(settings);
  }
  // Waits for a spectrum newer than the last one taken.
  const SpectrumFrame* next(std::chrono::milliseconds within = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
      if (const SpectrumFrame* f = worker.take()) return f;
      std::this_thread::sleep_for(1ms);
    }
    return nullptr;
  }
  // Starts the worker reading, and waits for it to have a reader on the tap.
  void run() {
    worker.setRunning(true);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!tap.wanted() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(tap.wanted());
  }
  // Waits for the worker to have gathered that many frames towards its next spectrum
  // (it looks at least every 200 ms while it gathers, once its plan is made).
  bool gathered(uint64_t frames) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (worker.filling().have != frames && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    return worker.filling().have == frames;
  }

  StreamTap tap;
  std::atomic<int> wakes{0};
  SpectrumWorker worker;
  SpectrumSettings settings;
};

double db(double amplitude) { return 20 * std::log10(amplitude); }

TEST_F(SpectrumWorkerTest, EachChannelOnReadsItsOwnTone) {
  run();
  Writer w(tap);
  w.tones(4096, 1000, 0.5, 3000, 0.25);
  const SpectrumFrame* f = next();
  ASSERT_TRUE(f);
  EXPECT_GT(wakes.load(), 0);
  EXPECT_EQ(f->shape.rate, 44100);
  EXPECT_EQ(f->shape.size, 4096);
  EXPECT_EQ(f->endFrame, 4096u);
  ASSERT_TRUE(f->channels[0].peak && f->channels[1].peak);
  EXPECT_NEAR(f->channels[0].peak->frequency, 1000, 0.5);
  EXPECT_NEAR(db(f->channels[0].peak->amplitude), db(0.5), 0.1);
  EXPECT_NEAR(f->channels[1].peak->frequency, 3000, 0.5);
  EXPECT_NEAR(db(f->channels[1].peak->amplitude), db(0.25), 0.1);

  // Channel A off: only B is computed.
  settings.channels = {false, true};
  worker.setSettings(settings);
  w.tones(1000, 1000, 0.5, 3000, 0.25);
  f = next();
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->channels[0].present);
  EXPECT_TRUE(f->channels[1].present);
}

TEST_F(SpectrumWorkerTest, AverageFollowsItsTimeConstantAndHoldKeepsTheHighest) {
  settings.averaging = 1;
  settings.peakHold = true;
  worker.setSettings(settings);
  run();
  Writer w(tap);
  w.tones(4096, 1000, 0.001, 2000, 0.5);
  const SpectrumFrame* f = next();
  ASSERT_TRUE(f);
  const double before = f->channels[0].power[93];  // 1 kHz lies in bin 92.88
  // The tone steps up after 4096 frames: the average keeps exp(-4096 / 44100) of the old
  // spectrum and takes the rest from the new one, the tone as Hann shows it 0.12 bins off.
  w.tones(4096, 1000, 0.5, 2000, 0.001);
  f = next();
  ASSERT_TRUE(f);
  const double keep = std::exp(-4096.0 / 44100);
  const double tone = std::pow(0.5 * windowResponse(WindowKind::hann, 4096, 93 - 1000 / (44100.0 / 4096)), 2);
  EXPECT_NEAR(f->channels[0].power[93] / (keep * before + (1 - keep) * tone), 1, 0.01);
  // B's tone went down; its held level stays where it was.
  const auto bin2k = static_cast<std::size_t>(std::lround(2000 / (44100.0 / 4096)));
  EXPECT_GT(f->channels[1].hold[bin2k], 0.2f);
  EXPECT_LT(f->channels[1].power[bin2k], f->channels[1].hold[bin2k]);
  worker.clearHold();
  f = next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->channels[1].hold[bin2k], f->channels[1].power[bin2k]);
}

TEST_F(SpectrumWorkerTest, BreakInTheStreamStartsTheGatheringAgain) {
  run();
  Writer w(tap);
  w.tones(3000, 1000, 0.5, 1000, 0.5);
  EXPECT_TRUE(gathered(3000));
  EXPECT_EQ(worker.filling().need, 4096u);
  tap.skip(100);  // the source lost frames here
  w.tones(2500, 1000, 0.5, 1000, 0.5);
  EXPECT_TRUE(gathered(2500));
  EXPECT_FALSE(worker.take()) << "a spectrum across a gap";
  w.tones(1596, 1000, 0.5, 1000, 0.5);
  EXPECT_TRUE(next());
  // A new stream at another rate: the same, and the spectrum speaks of the new rate.
  Writer slower(tap, 10000);
  slower.tones(4096, 1000, 0.5, 1000, 0.5);
  const SpectrumFrame* f = next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->shape.rate, 10000);
  ASSERT_TRUE(f->channels[0].peak);
  EXPECT_NEAR(f->channels[0].peak->frequency, 1000, 0.5);
}

TEST_F(SpectrumWorkerTest, StoppedItLetsTheTapGoAndComputesNothing) {
  run();
  Writer w(tap);
  w.tones(4096, 1000, 0.5, 1000, 0.5);
  ASSERT_TRUE(next());
  worker.setRunning(false);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (tap.wanted() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(tap.wanted());
  w.tones(8192, 1000, 0.5, 1000, 0.5);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(worker.take());
  // Running again, it reads from the newest frame on: what was written meanwhile is not
  // its.
  run();
  w.tones(2000, 1000, 0.5, 1000, 0.5);
  EXPECT_TRUE(gathered(2000));
}

}  // namespace
