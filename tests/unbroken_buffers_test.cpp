// SPDX-License-Identifier: GPL-3.0-or-later
// Every completed buffer is one unbroken run of the source's frames, whatever the
// source and however late the program queues its buffer again: frames may be missing
// between two buffers, never inside one. Each source here sends a ramp (every frame
// carries its index) through the real layer, and the program's side waits a random
// while before each re-queue, as a busy main loop does.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/paced_source.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"

namespace {

using namespace std::chrono_literals;
constexpr uint16_t hdrSize = sizeof(WAVEHDR);
constexpr int bufferFrames = 200;

int16_t lowHalf(uint64_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF)); }
int16_t highHalf(uint64_t n) { return static_cast<int16_t>(static_cast<uint16_t>((n >> 16) & 0xFFFF)); }
uint64_t indexOf(const int16_t* frame) {
  return static_cast<uint16_t>(frame[0]) | static_cast<uint64_t>(static_cast<uint16_t>(frame[1])) << 16;
}

// Frame n of the stream carries n.
class RampSource final : public FrameSource {
 public:
  bool fill(uint64_t first, uint32_t n, void* out, std::string&) override {
    auto* s = static_cast<int16_t*>(out);
    for (uint32_t i = 0; i < n; ++i) {
      s[2 * i] = lowHalf(first + i);
      s[2 * i + 1] = highHalf(first + i);
    }
    return true;
  }
};

class RampBackend final : public InputBackend {
 public:
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string&) override {
    caps = {};
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string&) override {
    stream = makePacedStream(f, std::make_unique<RampSource>(), "Rampe");
    return MMSYSERR_NOERROR;
  }
};

// Records buffers as the capture engine does (wait, copy, queue again), after a random
// pause of up to maxPause before each re-queue; counts the buffers whose frames break.
struct Recording {
  int buffers = 0, broken = 0;
  std::string firstBreak;
};

Recording record(uint32_t rate, int buffers, std::chrono::microseconds maxPause, unsigned seed) {
  Recording r;
  int16_t frames[2 * bufferFrames]{};
  WAVEHDR h{};
  h.lpData = reinterpret_cast<char*>(frames);
  h.dwBufferLength = sizeof frames;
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
    std::copy(std::begin(frames), std::end(frames), copy);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    EXPECT_EQ(waveInAddBuffer(hw, &h, hdrSize), MMSYSERR_NOERROR);
    ++r.buffers;
    for (int i = 1; i < bufferFrames; ++i) {
      if (indexOf(&copy[2 * i]) != indexOf(&copy[2 * i - 2]) + 1) {
        if (r.broken++ == 0)
          r.firstBreak = "buffer " + std::to_string(r.buffers) + " frame " + std::to_string(i) + ": " +
                         std::to_string(indexOf(&copy[2 * i - 2])) + " then " + std::to_string(indexOf(&copy[2 * i]));
        break;
      }
    }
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

}  // namespace
