// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input functions as the capture engine relies on them: handles, headers and
// their flags, frames landing in queued buffers only, a failing device, the wake-up of
// a sleeping event pump, and the error texts. Run on the scripted device and on the
// built-in generator.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/wave_in.h"
#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"

namespace {

constexpr uint16_t hdrSize = sizeof(WAVEHDR);

PCMWAVEFORMAT pcm(uint32_t rate, uint16_t channels = 2, uint16_t bits = 16) { return pcmWaveFormat(rate, channels, bits); }

std::string errorText(MMRESULT code, uint16_t size = 120) {
  std::vector<char> text(size, 'x');
  waveInGetErrorText(code, text.data(), size);
  return text.data();
}

// frames of stereo samples whose left value is base + i and right value -(base + i).
std::vector<int16_t> ramp(int count, int base) {
  std::vector<int16_t> v;
  for (int i = 0; i < count; ++i) {
    v.push_back(static_cast<int16_t>(base + i));
    v.push_back(static_cast<int16_t>(-(base + i)));
  }
  return v;
}

struct Buffer {
  int16_t frames[400]{};
  WAVEHDR header{};
  Buffer() {
    header.lpData = reinterpret_cast<char*>(frames);
    header.dwBufferLength = sizeof frames;
  }
  uint32_t flags() { return polledFlags(header); }
};

class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override { device = &installScriptedDevice(); }
  void TearDown() override {
    if (h) waveInClose(h);
    EXPECT_EQ(device->openStreams(), 0);
  }
  // Open at 10000 samples per second, one buffer prepared and queued, recording.
  void record(Buffer& b) {
    const PCMWAVEFORMAT f = pcm(10000);
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    queue(b);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  }
  // One more buffer prepared and queued.
  void queue(Buffer& b) {
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  }

  ScriptedDevice* device = nullptr;
  HWAVEIN h = 0;
};

TEST_F(WaveIn, HeaderGoesThroughPrepareQueueFillAndRelease) {
  const PCMWAVEFORMAT f = pcm(10000);
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_NE(h, 0);
  Buffer b;
  EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(h, &b.header, 8), MMSYSERR_INVALPARAM) << "wrong header size";
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(b.flags(), WHDR_PREPARED);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(h, &b.header, hdrSize), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), WAVERR_STILLPLAYING);

  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOERROR) << "starting a running device changes nothing";
  ASSERT_TRUE(device->deliver(ramp(200, 1)));
  EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.header.dwBytesRecorded, 800u);
  EXPECT_EQ(b.frames[0], 1);
  EXPECT_EQ(b.frames[1], -1);
  EXPECT_EQ(b.frames[398], 200);
  EXPECT_EQ(b.frames[399], -200);

  // Queued again, the done flag goes until the next fill.
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_INQUEUE);
  ASSERT_TRUE(device->deliver(ramp(200, 1000)));
  EXPECT_EQ(b.frames[0], 1000);
  ASSERT_EQ(waveInUnprepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(b.flags(), WHDR_DONE) << "closing keeps the done flag";

  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(device->openStreams(), 0);
  for (MMRESULT r : {waveInPrepareHeader(h, &b.header, hdrSize), waveInAddBuffer(h, &b.header, hdrSize),
                     waveInStart(h), waveInReset(h), waveInUnprepareHeader(h, &b.header, hdrSize), waveInClose(h)})
    EXPECT_EQ(r, MMSYSERR_INVALHANDLE);
  h = 0;
  EXPECT_EQ(waveInStart(0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveIn, OpenChecksItsArguments) {
  struct Case {
    const char* what;
    PCMWAVEFORMAT format;
    uint16_t device;
    uintptr_t callback;
    uint32_t flags;
    MMRESULT expected;
  };
  PCMWAVEFORMAT badTag = pcm(10000), badAlign = pcm(10000), badAverage = pcm(10000);
  badTag.wf.wFormatTag = 2;
  badAlign.wf.nBlockAlign = 2;
  badAverage.wf.nAvgBytesPerSec = 1;
  const Case cases[] = {
      {"stereo 16 bits, mapper", pcm(10000), WAVE_MAPPER, 0, WAVE_ALLOWSYNC, MMSYSERR_NOERROR},
      {"device 0", pcm(44100), 0, 0, 0, MMSYSERR_NOERROR},
      {"mono 8 bits", pcm(11025, 1, 8), WAVE_MAPPER, 0, 0, MMSYSERR_NOERROR},
      {"device 1", pcm(10000), 1, 0, 0, MMSYSERR_BADDEVICEID},
      {"12 bits", pcm(10000, 2, 12), WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"3 channels", pcm(10000, 3), WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"not PCM", badTag, WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"block size", badAlign, WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"bytes per second", badAverage, WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"rate 0", pcm(0), WAVE_MAPPER, 0, 0, WAVERR_BADFORMAT},
      {"a callback", pcm(10000), WAVE_MAPPER, 1234, 0, MMSYSERR_NOTSUPPORTED},
      {"unknown flag", pcm(10000), WAVE_MAPPER, 0, 0x100, MMSYSERR_INVALFLAG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWAVEIN handle = 0;
    EXPECT_EQ(waveInOpen(&handle, c.device, &c.format, c.callback, 0, c.flags), c.expected);
    EXPECT_EQ(device->openStreams(), c.expected ? 0 : 1);
    if (handle) {
      EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    }
  }
  const PCMWAVEFORMAT f = pcm(20000);
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(device->openStreams(), 0) << "a format query leaves nothing open";
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_INVALPARAM);

  device->refusedRates = {20000};
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), WAVERR_BADFORMAT);
  EXPECT_EQ(errorText(WAVERR_BADFORMAT),
            "L'entrée son ne peut pas enregistrer dans ce format : 20000 Hz refusés par le périphérique de test");
  EXPECT_EQ(h, 0) << "no handle written on failure";
}

TEST_F(WaveIn, EveryOpeningHasItsOwnHandleAndStream) {
  const PCMWAVEFORMAT f = pcm(10000);
  HWAVEIN a = 0, b = 0;
  ASSERT_EQ(waveInOpen(&a, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&b, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
  EXPECT_NE(a, b);
  EXPECT_EQ(device->openStreams(), 2);
  EXPECT_EQ(waveInClose(a), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(a), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(b), MMSYSERR_NOERROR);
  EXPECT_EQ(device->openStreams(), 0);
}

TEST_F(WaveIn, FramesLandInQueuedBuffersInOrderAndAreDroppedWhileNoneIsQueued) {
  Buffer first, second;
  record(first);
  queue(second);

  // 150 + 100 frames: the first buffer completes with frames 0..199, the second holds 200..249.
  ASSERT_TRUE(device->deliver(ramp(150, 0)));
  EXPECT_FALSE(first.flags() & WHDR_DONE);
  ASSERT_TRUE(device->deliver(ramp(100, 150)));
  EXPECT_TRUE(first.flags() & WHDR_DONE);
  EXPECT_EQ(first.frames[2 * 199], 199);
  EXPECT_FALSE(second.flags() & WHDR_DONE);
  EXPECT_EQ(second.frames[0], 200);
  ASSERT_TRUE(device->deliver(ramp(150, 250)));
  EXPECT_TRUE(second.flags() & WHDR_DONE);
  EXPECT_EQ(second.frames[2 * 199], 399);

  // Nothing queued: these frames are lost, as on a recording card.
  ASSERT_TRUE(device->deliver(ramp(300, 5000)));
  ASSERT_EQ(waveInAddBuffer(h, &first.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device->deliver(ramp(200, 7000)));
  EXPECT_EQ(first.frames[0], 7000);
}

// A server delivers in its own blocks: the frames that come with a buffer's last frame
// start the next buffer, if it is queued before the next delivery; later, they would be
// older than what arrives, and are dropped.
TEST_F(WaveIn, FramesAfterABuffersLastFrameStartTheNextBufferQueuedInTime) {
  Buffer b;
  record(b);
  ASSERT_TRUE(device->deliver(ramp(176, 0)));
  ASSERT_TRUE(device->deliver(ramp(176, 176)));
  ASSERT_TRUE(b.flags() & WHDR_DONE);
  EXPECT_EQ(b.frames[2 * 199], 199);

  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device->deliver(ramp(176, 352)));
  ASSERT_TRUE(b.flags() & WHDR_DONE) << "one delivery per buffer";
  for (int i = 0; i < 200; ++i) ASSERT_EQ(b.frames[2 * i], 200 + i) << i;

  ASSERT_TRUE(device->deliver(ramp(176, 528)));  // nothing queued: lost, with what waited
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device->deliver(ramp(200, 9000)));
  EXPECT_EQ(b.frames[0], 9000);
}

// PulseAudio sends one wake-up's frames as several messages, the later ones arriving
// before the program has queued its next buffer: they are kept with the frames that
// came with the buffer's last one, as one delivery.
TEST_F(WaveIn, PiecesOfOneDeliverySentApartStartTheNextBufferTogether) {
  WaveInOptions joined = WaveInLayerTesting::options(*WaveInLayer::current());
  joined.pieceGap = std::chrono::seconds(30);  // the pieces below come microseconds apart
  WaveInLayerTesting::setOptions(*WaveInLayer::current(), joined);
  Buffer b;
  record(b);
  ASSERT_TRUE(device->deliver(ramp(238, 0)));
  ASSERT_TRUE(b.flags() & WHDR_DONE);
  ASSERT_TRUE(device->deliver(ramp(60, 238)));   // nothing queued yet
  ASSERT_TRUE(device->deliver(ramp(130, 298)));  // a buffer's worth kept in all
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(b.flags() & WHDR_DONE) << "completed from what the pieces brought";
  for (int i = 0; i < 200; ++i) ASSERT_EQ(b.frames[2 * i], 200 + i) << i;
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_TRUE(device->deliver(ramp(172, 428)));
  ASSERT_TRUE(b.flags() & WHDR_DONE);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(b.frames[2 * i], 400 + i) << i;
}

// A server whose deliveries are larger than a buffer (PipeWire's graph at 44.1 kS/s):
// a buffer queued again completes at once from what the last delivery left, so no pass
// is lost, and each buffer still holds consecutive frames.
TEST_F(WaveIn, DeliveriesLargerThanABufferCostNoPass) {
  Buffer b;
  record(b);
  int completed = 0, next = 0;
  for (int k = 0; k < 40; ++k, next += 235) {
    ASSERT_TRUE(device->deliver(ramp(235, next)));
    while (b.flags() & WHDR_DONE) {  // the pass takes the buffer and queues it again
      for (int i = 1; i < 200; ++i) ASSERT_EQ(b.frames[2 * i], b.frames[0] + i) << "pass " << completed;
      ++completed;
      ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    }
  }
  EXPECT_GE(completed, 40 * 235 / 200 - 1);

  // A server that wakes seldom and hands several buffers' worth at once.
  completed = 0;
  for (int k = 0; k < 10; ++k, next += 650) {
    ASSERT_TRUE(device->deliver(ramp(650, next % 20000)));
    while (b.flags() & WHDR_DONE) {
      for (int i = 1; i < 200; ++i) ASSERT_EQ(b.frames[2 * i], b.frames[0] + i) << "pass " << completed;
      ++completed;
      ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    }
  }
  EXPECT_GE(completed, 10 * 650 / 200 - 1);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  h = 0;
}

TEST_F(WaveIn, ResetHandsBackEveryBufferWithWhatItHolds) {
  Buffer first, second;
  record(first);
  queue(second);
  ASSERT_TRUE(device->deliver(ramp(50, 0)));
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(first.flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(first.header.dwBytesRecorded, 200u);
  EXPECT_EQ(second.flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(second.header.dwBytesRecorded, 0u);

  // Stopped by the reset: queued buffers take nothing until the next start.
  ASSERT_EQ(waveInAddBuffer(h, &first.header, hdrSize), MMSYSERR_NOERROR);
  device->deliver(ramp(200, 100));
  EXPECT_FALSE(first.flags() & WHDR_DONE);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(device->deliver(ramp(200, 300)));
  EXPECT_TRUE(first.flags() & WHDR_DONE);
  EXPECT_EQ(first.frames[0], 300);
}

TEST_F(WaveIn, ClosingHandsBackAQueuedBuffer) {
  Buffer b;
  record(b);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  h = 0;
  EXPECT_EQ(b.flags() & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE) << "nobody may wait on a closed device";
}

TEST_F(WaveIn, DeviceThatFailsCompletesItsBufferAndFailsTheNextCalls) {
  Buffer b;
  record(b);
  ASSERT_TRUE(device->deliver(ramp(10, 1)));
  ASSERT_TRUE(device->failNow(MMSYSERR_NODRIVER, "câble débranché"));
  EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.header.dwBytesRecorded, 40u);
  EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NODRIVER);
  EXPECT_EQ(errorText(MMSYSERR_NODRIVER), "L'entrée son ne répond plus : câble débranché");
  EXPECT_FALSE(b.flags() & WHDR_INQUEUE);
  EXPECT_EQ(waveInUnprepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  h = 0;

  // A new opening is a new device.
  record(b);
  EXPECT_TRUE(device->deliver(ramp(200, 0)));
  EXPECT_TRUE(b.flags() & WHDR_DONE);
}

TEST_F(WaveIn, StreamThatCannotStartHandsBackTheQueuedBuffer) {
  device->failing[WaveCall::start] = MMSYSERR_NODRIVER;
  device->failureReason = "serveur arrêté";
  const PCMWAVEFORMAT f = pcm(10000);
  Buffer b;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NODRIVER);
  EXPECT_EQ(b.flags() & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
  EXPECT_EQ(errorText(MMSYSERR_NODRIVER), "L'entrée son ne répond plus : serveur arrêté");
}

// Runs the event pump, asleep between events, until the buffer is done. A watchdog
// wakes the pump after a few seconds so that a lost wake-up fails instead of hanging.
bool sleepUntilDone(Buffer& b, bool& woken) {
  std::atomic<bool> finished{false}, watchdogFired{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) {
      watchdogFired = true;
      wakeEventPump();
    }
  });
  while (!(b.flags() & WHDR_DONE) && !watchdogFired) waitEvents();
  finished = true;
  watchdog.join();
  woken = !watchdogFired;
  return (b.flags() & WHDR_DONE) != 0;
}

// What a card does a moment from now, from a thread of its own.
std::thread inAMoment(std::function<void()> act) {
  return std::thread([act = std::move(act)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    act();
  });
}

TEST_F(WaveIn, CompletionWakesASleepingEventPump) {
  Buffer b;
  record(b);
  doEvents();
  std::thread card = inAMoment([this] { device->deliver(ramp(200, 0)); });
  bool woken = false;
  EXPECT_TRUE(sleepUntilDone(b, woken));
  EXPECT_TRUE(woken) << "the completion did not wake the pump";
  card.join();

  // A completion that comes before the pump goes to sleep is not lost either.
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  doEvents();
  device->deliver(ramp(200, 0));
  ASSERT_TRUE(b.flags() & WHDR_DONE);
  std::atomic<bool> returned{false};
  std::atomic<bool> watchdogFired{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
      watchdogFired = true;
      wakeEventPump();
    }
  });
  waitEvents();
  returned = true;
  watchdog.join();
  EXPECT_FALSE(watchdogFired) << "waitEvents slept through a wake-up given before it";
}

TEST_F(WaveIn, DeviceFailureWakesASleepingEventPump) {
  Buffer b;
  record(b);
  doEvents();
  std::thread card = inAMoment([this] { device->failNow(MMSYSERR_NODRIVER, "parti"); });
  bool woken = false;
  EXPECT_TRUE(sleepUntilDone(b, woken));
  EXPECT_TRUE(woken);
  card.join();
  EXPECT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NODRIVER);
}

TEST_F(WaveIn, ThreadThatCannotBeMadeIsOutOfMemoryAndHandsTheBufferBack) {
  device->failing[WaveCall::threadStart] = MMSYSERR_ERROR;
  const PCMWAVEFORMAT f = pcm(10000);
  Buffer b;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NOMEM);
  EXPECT_EQ(errorText(MMSYSERR_NOMEM), "Mémoire insuffisante pour l'entrée son : impossible de lancer le fil de capture");
  EXPECT_EQ(b.flags() & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
}

// A sound server that stopped answering holds no call of the GUI thread for long: a
// close leaves the device behind, an open gives up and says so.
TEST_F(WaveIn, DeviceThatStopsAnsweringHoldsTheCallerBackOnlySoLong) {
  WaveInLayerTesting::setOptions(*WaveInLayer::current(), {std::chrono::milliseconds(100), std::chrono::milliseconds(100), {}});
  Buffer b;
  record(b);
  device->hang(true);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);  // returned while the device still hangs
  h = 0;
  EXPECT_EQ(b.flags() & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
  HWAVEIN again = 0;
  const PCMWAVEFORMAT f = pcm(10000);
  EXPECT_EQ(waveInOpen(&again, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NODRIVER);
  EXPECT_EQ(errorText(MMSYSERR_NODRIVER), "L'entrée son ne répond plus : Carte de test : pas de réponse en 1 s");
  // Once it answers, the calls left behind finish on their own and close what they opened.
  device->hang(false);
  for (int i = 0; i < 500 && device->openStreams() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A card opened directly cannot be opened twice: asked while it records, the layer
// answers with what the card said before.
TEST_F(WaveIn, CapabilitiesWhileRecordingFromABusyCardAreWhatItSaidBefore) {
  device->exclusive = true;
  WAVEINCAPS before{}, during{};
  ASSERT_EQ(waveInGetDevCaps(0, &before, sizeof before), MMSYSERR_NOERROR);
  Buffer b;
  record(b);
  ASSERT_EQ(waveInGetDevCaps(0, &during, sizeof during), MMSYSERR_NOERROR);
  EXPECT_EQ(std::memcmp(&before, &during, sizeof before), 0);
  HWAVEIN second = 0;
  const PCMWAVEFORMAT f = pcm(10000);
  EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_ALLOCATED);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  h = 0;
}

// The layer's end is the end of its devices: the stream's thread stops before the
// buffers go back, and the layer made before is the current one again.
TEST(WaveInLayerLifetime, DestroyingTheLayerStopsItsStreamsThenHandsTheirBuffersBack) {
  WaveInLayer* outer = WaveInLayer::current();
  Buffer b;
  {
    WaveInLayer layer(&wakeEventPump, makeDemoBackend());
    ASSERT_EQ(WaveInLayer::current(), &layer);
    HWAVEIN h = 0;
    const PCMWAVEFORMAT f = pcm(44100);
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(WaveInLayer::current(), outer);
  EXPECT_EQ(b.flags() & WHDR_INQUEUE, 0u);
}

TEST_F(WaveIn, CapabilitiesQueryReadsDeviceZero) {
  device->caps.dwFormats = WAVE_FORMAT_4S16;
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(uint32_t{caps.dwFormats}, WAVE_FORMAT_4S16);
  EXPECT_STREQ(caps.szPname, "Carte de test");
  EXPECT_EQ(uint16_t{caps.wChannels}, 2);
  EXPECT_EQ(waveInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCaps(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
  WAVEINCAPS part{};
  ASSERT_EQ(waveInGetDevCaps(0, &part, 6), MMSYSERR_NOERROR);
  EXPECT_EQ(uint16_t{part.vDriverVersion}, 0x0100);
  EXPECT_EQ(part.szPname[0], '\0') << "only the bytes asked for are written";

  device->capsResult = MMSYSERR_NODRIVER;
  device->failureReason = "pilote absent";
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
  EXPECT_EQ(errorText(MMSYSERR_NODRIVER), "L'entrée son ne répond plus : pilote absent");
}

// ---- the built-in generator ------------------------------------------------------

TEST(DemoInput, FillsBuffersWithItsTwoTonesAtTheRateAsked) {
  installInputBackend(makeDemoBackend());
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(uint32_t{caps.dwFormats}, 0x0FFFu);
  EXPECT_STREQ(caps.szPname, "Générateur de démonstration");

  // At 44100 samples per second 440 Hz is 100.2 samples a period: over 200 frames the
  // left sine crosses zero upwards twice and peaks at half of full scale.
  const PCMWAVEFORMAT f = pcm(44100);
  HWAVEIN h = 0;
  Buffer b;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &b.header, hdrSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  bool woken = false;
  ASSERT_TRUE(sleepUntilDone(b, woken));
  EXPECT_TRUE(woken);
  int maxLeft = 0, maxRight = 0, upwardsLeft = 0;
  for (int i = 0; i < 200; ++i) {
    maxLeft = std::max<int>(maxLeft, b.frames[2 * i]);
    maxRight = std::max<int>(maxRight, b.frames[2 * i + 1]);
    if (i > 0 && b.frames[2 * (i - 1)] < 0 && b.frames[2 * i] >= 0) ++upwardsLeft;
  }
  EXPECT_NEAR(maxLeft, 16384, 20);
  EXPECT_NEAR(maxRight, 9830, 20);
  EXPECT_GE(upwardsLeft, 1);
  EXPECT_LE(upwardsLeft, 2);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);

  PCMWAVEFORMAT tooFast = pcm(400000);
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &tooFast, 0, 0, 0), WAVERR_BADFORMAT);
  installScriptedDevice();
}

// ---- error texts -------------------------------------------------------------------

TEST(ErrorText, EveryCodeHasAFrenchTextEndingInAFullStop) {
  installScriptedDevice();
  for (MMRESULT code = 1; code <= WAVERR_SYNC; ++code) setWaveInErrorReason(code, "");
  const std::pair<MMRESULT, const char*> cases[] = {
      {MMSYSERR_ERROR, "Erreur du périphérique d'entrée son."},
      {MMSYSERR_BADDEVICEID, "Entrée son inaccessible."},
      {MMSYSERR_ALLOCATED, "L'entrée son est déjà utilisée par un autre programme."},
      {MMSYSERR_NOMEM, "Mémoire insuffisante pour l'entrée son."},
      {WAVERR_BADFORMAT, "L'entrée son ne peut pas enregistrer dans ce format."},
      {WAVERR_UNPREPARED, "Le tampon d'enregistrement n'a pas été préparé."},
  };
  for (auto [code, text] : cases) EXPECT_EQ(errorText(code), text) << code;
  for (MMRESULT code = 1; code <= 11; ++code) {
    char text[120];
    EXPECT_EQ(waveInGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR) << code;
    EXPECT_EQ(std::string(text).back(), '.') << code;
  }
  char text[120];
  EXPECT_EQ(waveInGetErrorText(99, text, sizeof text), MMSYSERR_BADERRNUM);
  EXPECT_EQ(std::string(text), "Code d'erreur inconnu (99).");
  EXPECT_EQ(waveInGetErrorText(MMSYSERR_ERROR, nullptr, 120), MMSYSERR_INVALPARAM);
}

TEST(ErrorText, ReasonIsKeptAndTheTextIsCutOnlyBetweenCharacters) {
  const std::string reason = "ALSA « hw:9,0 » : " + std::string(200, 'e') + "é";
  setWaveInErrorReason(MMSYSERR_ERROR, reason);
  const std::string full = errorText(MMSYSERR_ERROR, 120);
  EXPECT_EQ(full.rfind("Erreur du périphérique d'entrée son : ALSA « hw:9,0 » : eee", 0), 0u) << full;
  EXPECT_LE(full.size(), 119u);
  EXPECT_TRUE(full.ends_with("…")) << full;
  // Whatever the size, the text is whole UTF-8 characters and NUL-terminated.
  for (uint16_t size : std::initializer_list<uint16_t>{1, 2, 3, 4, 5, 9, 10, 11, 24, 25, 26}) {
    const std::string t = errorText(MMSYSERR_ERROR, size);
    SCOPED_TRACE(size);
    EXPECT_LT(t.size(), size);
    EXPECT_EQ(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toUtf8().toStdString(), t)
        << "a character cut in two";
  }
  setWaveInErrorReason(MMSYSERR_ERROR, "");
  EXPECT_EQ(errorText(MMSYSERR_ERROR), "Erreur du périphérique d'entrée son.");
}

// The one setting of the substitute names what it did not understand and what it takes.
TEST(InputSetting, UnknownValueFailsTheCapabilitiesQueryWithTheValueAndTheAcceptedForms) {
  struct Case {
    const char* value;
    const char* named;
  };
  const Case cases[] = {
      {"pipewir", "« pipewir »"},
      {"alsa:", "« alsa: »"},
      {"une valeur bien trop longue pour être montrée en entier", "« une valeur bien"},
  };
  const char* saved = std::getenv("TRAZAN_INPUT");
  const std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("TRAZAN_INPUT", c.value, 1);
    installInputBackend(nullptr);  // chosen again from the setting at the next call
    WAVEINCAPS caps{};
    EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    const std::string text = errorText(MMSYSERR_BADDEVICEID);
    EXPECT_EQ(text.rfind(std::string("Entrée son inaccessible : ") + c.named, 0), 0u) << text;
    for (const InputKind& k : inputKinds()) EXPECT_NE(text.find(k.name), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(")")) << "the whole list fits the caller's 120 bytes: " << text;
    HWAVEIN h = 0;
    const PCMWAVEFORMAT f = pcm(10000);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
  }
  setenv("TRAZAN_INPUT", "demo", 1);
  installInputBackend(nullptr);
  WAVEINCAPS caps{};
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Générateur de démonstration");
  if (saved)
    setenv("TRAZAN_INPUT", keep.c_str(), 1);
  else
    unsetenv("TRAZAN_INPUT");
  installScriptedDevice();
}

}  // namespace
