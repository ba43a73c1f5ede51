// SPDX-License-Identifier: GPL-3.0-or-later
// Every completed buffer is one unbroken run of the source's frames, whatever the
// source and however late the program queues its buffer again: frames may be missing
// between two buffers, never inside one. Each source here sends a ramp (every frame
// carries its index) through the real layer, and the program's side waits a random
// while before each re-queue, as a busy main loop does.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#if TRAZAN_WITH_SNDFILE
#include <sndfile.h>
#endif

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/paced_source.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"
#include "tests/support/ramp_frames.h"
#include "platform/widgets/event_pump.h"

namespace {

using namespace std::chrono_literals;
constexpr uint16_t hdrSize = sizeof(WAVEHDR);
constexpr int bufferFrames = 200;

// Where a buffer's frames break, or -1; a ramp that loops every `loop` frames goes on
// from 0.
int breakIn(const int16_t* frames, int count, uint64_t loop = 0) {
  for (int i = 1; i < count; ++i) {
    const uint64_t next = indexOf(&frames[2 * i - 2]) + 1;
    if (indexOf(&frames[2 * i]) != (loop ? next % loop : next)) return i;
  }
  return -1;
}

// Records buffers as the capture engine does (wait, copy, queue again), after a random
// pause of up to maxPause before each re-queue; counts the buffers whose frames break.
struct Recording {
  int buffers = 0, broken = 0;
  std::string firstBreak;
};

Recording record(uint32_t rate, int buffers, std::chrono::microseconds maxPause, unsigned seed, uint64_t loop = 0) {
  Recording r;
  FrameBuffer b;
  int16_t* frames = b.frames;
  WAVEHDR& h = b.header;
  HWAVEIN hw = 0;
  const PCMWAVEFORMAT f = pcmWaveFormat(rate, 2);
  EXPECT_EQ(waveInOpen(&hw, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInPrepareHeader(hw, &h, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(hw, &h, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(hw), MMSYSERR_NOERROR);
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> pause(0, maxPause.count());
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (r.buffers < buffers && std::chrono::steady_clock::now() < end) {
    while (!(polledFlags(h) & WHDR_DONE) && std::chrono::steady_clock::now() < end) waitEvents();
    int16_t copy[2 * bufferFrames];
    std::copy(frames, frames + 2 * bufferFrames, copy);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    EXPECT_EQ(waveInAddBuffer(hw, &h, hdrSize), MMSYSERR_NOERROR);
    ++r.buffers;
    if (const int i = breakIn(copy, bufferFrames, loop); i >= 0 && r.broken++ == 0)
      r.firstBreak = "buffer " + std::to_string(r.buffers) + " frame " + std::to_string(i) + ": " +
                     std::to_string(indexOf(&copy[2 * i - 2])) + " then " + std::to_string(indexOf(&copy[2 * i]));
  }
  EXPECT_EQ(waveInClose(hw), MMSYSERR_NOERROR);
  return r;
}

// The clock-paced sources (the generator, a file) skip what no buffer asked for.
TEST(UnbrokenBuffers, ClockPacedSourceUnderRandomRequeueDelays) {
  installInputBackend(std::make_unique<RampBackend>());
  struct Case {
    uint32_t rate;
    int buffers;
    std::chrono::microseconds maxPause;
  };
  for (const Case c : {Case{44100, 400, 3000us}, Case{10000, 200, 12000us}, Case{44100, 300, 0us}}) {
    SCOPED_TRACE(testing::Message() << c.rate << "/s, pauses up to " << c.maxPause.count() << " µs");
    const Recording r = record(c.rate, c.buffers, c.maxPause, 19);
    EXPECT_EQ(r.buffers, c.buffers);
    EXPECT_EQ(r.broken, 0) << r.firstBreak;
  }
}

#if TRAZAN_WITH_SNDFILE
// A WAV file of the ramp at the time base's rate: no resampling, so its frames arrive as
// written, looped.
TEST(UnbrokenBuffers, RampFileAtTheTimeBasesRate) {
  char dir[] = "/tmp/trazan-ramp.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/ramp.wav";
  constexpr uint64_t length = 30000;
  for (uint32_t rate : {44100u, 10000u}) {
    SCOPED_TRACE(rate);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const std::vector<int16_t> frames = ramp(0, length);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(length));
    sf_close(f);
    installInputBackend(makeInputBackend("file:" + path));
    const Recording r = record(rate, 200, 6000us, 7, length);
    EXPECT_EQ(r.buffers, 200);
    EXPECT_EQ(r.broken, 0) << r.firstBreak;
  }
  std::filesystem::remove_all(dir);
}

#endif

// ALSA's `file` plugin over `null` hands over a raw file's frames as a card would its
// own: the ramp through the ALSA input, its capture loop and its rests.
TEST(UnbrokenBuffers, RampThroughAlsasFilePlugin) {
  char dir[] = "/tmp/trazan-alsa-ramp.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::filesystem::path home = dir;
  const std::vector<int16_t> frames = ramp(0, 20 * 10000);  // 20 s at the rate
  std::ofstream(home / "ramp.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(2 * frames.size()));
  std::ofstream(home / ".asoundrc") << "pcm.ramp { type file slave.pcm null file \"/dev/null\" infile \""
                                    << (home / "ramp.raw").string() << "\" format raw }\n";
  const char* savedHome = std::getenv("HOME");
  const std::string keep = savedHome ? savedHome : "";
  ::setenv("HOME", dir, 1);
  snd_config_update_free_global();  // the library reads the configuration again
  installInputBackend(makeAlsaBackend("ramp"));
  const Recording r = record(10000, 150, 12000us, 3);
  EXPECT_EQ(r.buffers, 150);
  EXPECT_EQ(r.broken, 0) << r.firstBreak;
  ::setenv("HOME", keep.c_str(), 1);
  snd_config_update_free_global();
  std::filesystem::remove_all(dir);
}

// A device's deliveries of any size, with skips it reports between them, and the
// program taking its two buffers back at any moment: a table of seeded rounds, with
// the pieces of one delivery joined or not.
TEST(UnbrokenBuffers, DeliveriesOfRandomSizesSkipsAndPieces) {
  for (const auto pieceGap : {std::chrono::microseconds(0), std::chrono::microseconds(30'000'000)}) {
    SCOPED_TRACE(testing::Message() << "pieces joined within " << pieceGap.count() << " µs");
    ScriptedDevice& device = installScriptedDevice();
    WaveInOptions options = WaveInLayerTesting::options(*WaveInLayer::current());
    options.pieceGap = pieceGap;
    WaveInLayerTesting::setOptions(*WaveInLayer::current(), options);
    FrameBuffer buffers[2];
    HWAVEIN h = 0;
    const PCMWAVEFORMAT f = pcmWaveFormat(44100, 2);
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    for (FrameBuffer& b : buffers) {
      ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    std::mt19937 random(42);
    uint64_t next = 0;
    int completed = 0, broken = 0;
    for (int round = 0; round < 20000; ++round) {
      const auto what = random() % 10;
      if (what < 5) {
        const std::size_t n = 1 + random() % 700;
        ASSERT_TRUE(device.deliver(ramp(next, n)));
        next += n;
      } else if (what < 6) {
        const uint64_t lost = 1 + random() % 300;
        next += lost;
        ASSERT_TRUE(device.skip(random() % 2 ? lost : 0));
      } else {
        FrameBuffer& b = buffers[random() % 2];
        if (!b.done()) continue;
        ++completed;
        if (breakIn(b.frames, bufferFrames) >= 0) ++broken;
        ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
      }
    }
    EXPECT_GT(completed, 2000);
    EXPECT_EQ(broken, 0);
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }
}

// Buffers queued several at a time, as a program that keeps a ring of them: each taken
// back in the order queued, and queued again at once.
struct Ring {
  std::vector<FrameBuffer> buffers;
  std::deque<FrameBuffer*> order;  // as queued, so as they come back
  HWAVEIN h = 0;

  // The device open at rate, every buffer queued, recording.
  Ring(uint32_t rate, int count) : buffers(static_cast<std::size_t>(count)) {
    const PCMWAVEFORMAT f = pcmWaveFormat(rate, 2);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    for (FrameBuffer& b : buffers) {
      EXPECT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
      order.push_back(&b);
    }
    EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  }
  ~Ring() { EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // The oldest buffer queued, once it is done; null before.
  FrameBuffer* front() { return order.front()->done() ? order.front() : nullptr; }
  void requeueFront() {
    FrameBuffer* b = order.front();
    order.pop_front();
    EXPECT_EQ(waveInAddBuffer(h, &b->header, hdrSize), MMSYSERR_NOERROR);
    order.push_back(b);
  }
};

// A server whose cycle is longer than a buffer (1024 or 2048 frames at 48 kHz: 941 or
// 1882 at 44.1 kHz, 427 at 10 kHz) hands several buffers over at once. Whether the
// program keeps one buffer queued or a ring of them, every whole buffer of what was
// delivered comes back, in order, each taking up where the last one ended.
TEST(UnbrokenBuffers, ALongServerCycleCompletesEveryQueuedBufferInOrder) {
  struct Case {
    uint32_t rate;
    std::size_t cycle;
    int queued;
  };
  for (const Case c : {Case{44100, 941, 1}, Case{44100, 1882, 1}, Case{44100, 1882, 4}, Case{44100, 941, 6},
                       Case{10000, 427, 1}, Case{10000, 427, 3}}) {
    SCOPED_TRACE(testing::Message() << c.rate << "/s, cycles of " << c.cycle << " frames, " << c.queued << " queued");
    ScriptedDevice& device = installScriptedDevice();
    Ring ring(c.rate, c.queued);
    uint64_t delivered = 0, expected = 0;
    int completed = 0, broken = 0, misplaced = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
      ASSERT_TRUE(device.deliver(ramp(delivered, c.cycle)));
      delivered += c.cycle;
      while (FrameBuffer* b = ring.front()) {
        ++completed;
        if (breakIn(b->frames, bufferFrames) >= 0) ++broken;
        if (indexOf(b->frames) != expected) ++misplaced;
        expected = indexOf(b->frames) + bufferFrames;
        ring.requeueFront();
      }
    }
    EXPECT_EQ(completed, static_cast<int>(delivered / bufferFrames));
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(misplaced, 0);
  }
}

// The clock-paced sources with a ring of buffers (handed over several at a time): they
// come back in order and unbroken.
TEST(UnbrokenBuffers, ClockPacedSourceWithSeveralBuffersQueued) {
  installInputBackend(std::make_unique<RampBackend>());
  for (const uint32_t rate : {44100u, 10000u}) {
    SCOPED_TRACE(rate);
    Ring ring(rate, 6);
    int completed = 0, broken = 0, backwards = 0;
    uint64_t last = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (completed < 300 && std::chrono::steady_clock::now() < end) {
      FrameBuffer* b = ring.front();
      if (!b) {
        waitEvents();
        continue;
      }
      if (breakIn(b->frames, bufferFrames) >= 0) ++broken;
      if (completed++ > 0 && indexOf(b->frames) <= last) ++backwards;
      last = indexOf(&b->frames[2 * (bufferFrames - 1)]);
      ring.requeueFront();
    }
    EXPECT_EQ(completed, 300);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(backwards, 0);
  }
}

// The same from a thread of the device's own while the program re-queues after random
// pauses, as the two sides meet in the program.
TEST(UnbrokenBuffers, DeliveringThreadAgainstRandomRequeueDelays) {
  ScriptedDevice& device = installScriptedDevice();
  WaveInOptions options = WaveInLayerTesting::options(*WaveInLayer::current());
  options.pieceGap = std::chrono::microseconds(300);
  WaveInLayerTesting::setOptions(*WaveInLayer::current(), options);
  FrameBuffer b;
  HWAVEIN h = 0;
  const PCMWAVEFORMAT f = pcmWaveFormat(44100, 2);
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  std::atomic<bool> done{false};
  std::thread card([&] {
    std::mt19937 random(5);
    uint64_t next = 0;
    while (!done) {
      if (random() % 8 == 0) {
        const uint64_t lost = 1 + random() % 500;
        next += lost;
        device.skip(lost);
      }
      const std::size_t n = 1 + random() % 400;
      device.deliver(ramp(next, n));
      next += n;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
  });
  std::mt19937 random(6);
  int completed = 0, broken = 0;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (completed < 1500 && std::chrono::steady_clock::now() < end) {
    if (!b.done()) {
      std::this_thread::sleep_for(50us);
      continue;
    }
    ++completed;
    if (breakIn(b.frames, bufferFrames) >= 0) ++broken;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  }
  done = true;
  card.join();
  EXPECT_EQ(completed, 1500);
  EXPECT_EQ(broken, 0);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace
