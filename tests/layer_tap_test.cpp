// SPDX-License-Identifier: GPL-3.0-or-later
// The tap as the layer feeds it: every frame a device delivers, once and in order,
// whether a buffer took it or not; each opening a new stream at its rate; the source's
// skips marked with what it lost, a slow reader's overrun counted exactly; frames of
// any format as stereo 16 bits; a source paced by the clock making every frame,
// without rest, while a reader is open; and each completed buffer saying where its
// frames stand in the tap.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/wavein/paced_source.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/stream_tap.h"
#include "platform/wavein/tap_feed.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"
#include "tests/support/ramp_frames.h"

namespace {

using namespace std::chrono_literals;
constexpr uint16_t hdrSize = sizeof(WAVEHDR);

// An opened, started device with one buffer queued.
HWAVEIN record(uint32_t rate, FrameBuffer& b) {
  HWAVEIN h = 0;
  const PCMWAVEFORMAT f = pcmWaveFormat(rate, 2);
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  return h;
}

// What a reader found, span by span.
struct Taken {
  std::vector<uint64_t> frames;  // ramp indices
  std::vector<uint32_t> streamRates;
  std::vector<std::size_t> streamAt;  // where each new stream began in frames
  std::vector<uint64_t> gaps;
  std::vector<std::size_t> gapAt;
  uint64_t overrun = 0;
};

void readAll(TapReader& r, Taken& t) {
  std::vector<int16_t> out(2 * 4096);
  for (;;) {
    const TapReader::Span s = r.read(out.data(), 4096);
    if (s.newStream) {
      t.streamRates.push_back(s.rate);
      t.streamAt.push_back(t.frames.size());
    }
    if (s.gapMarked) {
      t.gaps.push_back(s.gap);
      t.gapAt.push_back(t.frames.size());
    }
    t.overrun += s.overrun;
    for (std::size_t i = 0; i < s.frames; ++i) t.frames.push_back(indexOf(&out[2 * i]));
    if (s.frames == 0 && !s.newStream && !s.gapMarked) return;
  }
}

TEST(LayerTap, EveryDeliveredFrameOnceInOrderWithStreamsAndGapsWhereTheyHappened) {
  ScriptedDevice& device = installScriptedDevice();
  StreamTap& tap = WaveInLayer::current()->tap();
  TapReader reader(tap);
  FrameBuffer b;
  HWAVEIN h = record(44100, b);
  ASSERT_TRUE(device.deliver(ramp(0, 150)));
  ASSERT_TRUE(device.deliver(ramp(150, 300)));  // the buffer completes; the rest finds none
  ASSERT_TRUE(device.skip(7));
  ASSERT_TRUE(device.deliver(ramp(457, 50)));
  ASSERT_TRUE(device.skip(0));  // lost, the device cannot say how many
  ASSERT_TRUE(device.deliver(ramp(600, 10)));
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  // A time-base change: a new stream at the new rate.
  h = record(10000, b);
  ASSERT_TRUE(device.deliver(ramp(0, 20)));

  Taken t;
  readAll(reader, t);
  std::vector<uint64_t> expected;
  for (const auto& [first, count] : {std::pair<uint64_t, uint64_t>{0, 450}, {457, 50}, {600, 10}, {0, 20}})
    for (uint64_t i = 0; i < count; ++i) expected.push_back(first + i);
  EXPECT_EQ(t.frames, expected);
  EXPECT_EQ(t.streamRates, (std::vector<uint32_t>{44100, 10000}));
  EXPECT_EQ(t.streamAt, (std::vector<std::size_t>{0, 510}));
  EXPECT_EQ(t.gaps, (std::vector<uint64_t>{7, 0}));
  EXPECT_EQ(t.gapAt, (std::vector<std::size_t>{450, 500}));
  EXPECT_EQ(reader.gapFrames(), 7u);
  EXPECT_EQ(reader.gaps(), 2u);
  EXPECT_EQ(t.overrun, 0u);
  EXPECT_EQ(b.frames[0], 0) << "the buffers go on as before";
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

TEST(LayerTap, AReaderTooSlowIsToldExactlyWhatItLost) {
  ScriptedDevice& device = installScriptedDevice();
  TapReader reader(WaveInLayer::current()->tap());
  FrameBuffer b;
  HWAVEIN h = record(44100, b);
  const uint64_t total = StreamTap::capacity + 12345;
  for (uint64_t at = 0; at < total; at += 1000) ASSERT_TRUE(device.deliver(ramp(at, std::min<uint64_t>(1000, total - at))));
  Taken t;
  readAll(reader, t);
  EXPECT_EQ(t.overrun, 12345u);
  ASSERT_EQ(t.frames.size(), StreamTap::capacity);
  EXPECT_EQ(t.frames.front(), 12345u);
  EXPECT_EQ(t.frames.back(), total - 1);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

TEST(LayerTap, FramesOfAnyFormatArriveAsStereo16Bits) {
  struct Case {
    const char* what;
    uint16_t channels, bits;
    std::vector<unsigned char> bytes;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"stereo 16 bits", 2, 16, {0x01, 0x00, 0xFF, 0xFF}, {1, -1}},
      {"mono 16 bits on both sides", 1, 16, {0x34, 0x12, 0x00, 0x80}, {0x1234, 0x1234, -32768, -32768}},
      {"stereo 8 bits", 2, 8, {128, 255, 0, 129}, {0, 127 * 256, -32768, 256}},
      {"mono 8 bits", 1, 8, {192}, {64 * 256, 64 * 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamTap tap;
    TapReader reader(tap);
    TapFeed feed(tap, pcmWaveFormat(8000, c.channels, c.bits));
    // An odd address, as a server's block may be.
    std::vector<unsigned char> unaligned(c.bytes.size() + 1);
    std::copy(c.bytes.begin(), c.bytes.end(), unaligned.begin() + 1);
    feed.write(unaligned.data() + 1, c.bytes.size() / (c.channels * c.bits / 8));
    std::vector<int16_t> out(c.expected.size() + 2);
    const TapReader::Span s = reader.read(out.data(), out.size() / 2);
    out.resize(2 * s.frames);
    EXPECT_EQ(out, c.expected);
  }
}

// Waits until the reader has taken frames up to at least n, reading all the while.
bool readUntil(TapReader& r, Taken& t, std::size_t n) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (t.frames.size() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
    readAll(r, t);
  }
  return true;
}

TEST(LayerTap, AClockPacedSourceMakesEveryFrameWhileAReaderIsOpen) {
  installInputBackend(std::make_unique<RampBackend>());
  FrameBuffer b;
  HWAVEIN h = record(10000, b);
  // The buffer completes and nothing is queued again: the source rests, as a card
  // that nobody reads from drops its frames.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(polledFlags(b.header) & WHDR_DONE);
  StreamTap& tap = WaveInLayer::current()->tap();
  const uint64_t restingAt = tap.written();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(tap.written(), restingAt) << "resting, it makes nothing";

  Taken t;
  {
    TapReader reader(tap);  // wakes it
    ASSERT_TRUE(readUntil(reader, t, 2000)) << t.frames.size() << " frames";
    // The program queues now and then, as a running pass does; no frame goes missing.
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
      std::this_thread::sleep_for(40ms);
    }
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    h = record(20000, b);  // a new stream, from frame 0 at its rate
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (t.streamRates.size() < 2 && std::chrono::steady_clock::now() < end) ASSERT_TRUE(readUntil(reader, t, t.frames.size() + 1));
    ASSERT_EQ(t.streamRates.size(), 2u);
    EXPECT_EQ(t.streamRates[1], 20000u);
    const std::size_t second = t.streamAt[1];
    ASSERT_TRUE(readUntil(reader, t, second + 2000));
    EXPECT_TRUE(t.gaps.empty()) << "a reader open: nothing skipped";
    for (std::size_t i = 1; i < t.frames.size(); ++i) {
      if (i == second) {
        EXPECT_EQ(t.frames[i], 0u);
        continue;
      }
      ASSERT_EQ(t.frames[i], t.frames[i - 1] + 1) << "frame " << i;
    }
  }
  // Without a reader it rests again once its buffer is full.
  std::this_thread::sleep_for(200ms);
  const uint64_t idle = tap.written();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(tap.written(), idle);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// A reader opened on a source that rested a long while (the instrument stopped) begins
// at the frame due then: what was due while nobody wanted it is not made all at once
// after the fact, nor counted against the reader as frames it was too slow for.
TEST(LayerTap, AReaderWakingARestedSourceBeginsAtTheFrameDueThen) {
  installInputBackend(std::make_unique<RampBackend>());
  constexpr uint32_t rate = 10000;
  FrameBuffer b;
  HWAVEIN h = record(rate, b);
  std::this_thread::sleep_for(1s);  // the buffer completed long ago: resting since
  ASSERT_TRUE(polledFlags(b.header) & WHDR_DONE);
  StreamTap& tap = WaveInLayer::current()->tap();
  const uint64_t before = tap.written();
  const auto opened = std::chrono::steady_clock::now();
  TapReader reader(tap);
  Taken t;
  ASSERT_TRUE(readUntil(reader, t, 500));
  // A second after the start, frame 200 is where it stopped, frame 10000 or so is due.
  EXPECT_GE(t.frames.front(), rate / 2) << "the frames due while resting were made for it";
  EXPECT_EQ(t.overrun, 0u);
  EXPECT_TRUE(t.gaps.empty()) << "what was lost before its first frame is no news to it";
  const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened).count();
  EXPECT_LE(tap.written() - before, static_cast<uint64_t>(elapsedUs) * rate / 1'000'000 + rate / 25)
      << "no more frames than the clock allows since the reader opened";
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// A completed buffer says where its first frame stands in the tap, a buffer filled from
// frames carried over from a delivery larger than it too: the ramp's frames carry their
// own index, the tap's.
TEST(LayerTap, ACompletedBufferSaysWhereItsFramesStandInTheTap) {
  ScriptedDevice& device = installScriptedDevice();
  FrameBuffer first, second;
  HWAVEIN h = record(44100, first);
  ASSERT_EQ(waveInPrepareHeader(h, &second.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device.deliver(ramp(0, 50)));
  ASSERT_TRUE(device.deliver(ramp(50, 400)));  // fills the first; the rest is carried
  ASSERT_TRUE(first.done());
  ASSERT_TRUE(streamFrameKnown(first.header));
  EXPECT_EQ(streamFrameOf(first.header), 0u);
  ASSERT_EQ(waveInAddBuffer(h, &second.header, hdrSize), MMSYSERR_NOERROR);  // done from the carry at once
  ASSERT_TRUE(second.done());
  EXPECT_EQ(streamFrameOf(second.header), 200u);
  EXPECT_EQ(indexOf(second.frames), 200u);
  ASSERT_EQ(waveInAddBuffer(h, &first.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device.deliver(ramp(450, 300)));
  ASSERT_TRUE(first.done());
  EXPECT_EQ(streamFrameOf(first.header), indexOf(first.frames)) << "its frames begin where it says";
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace
