// SPDX-License-Identifier: GPL-3.0-or-later
// Memory that runs out, inside a device call or while the program reports it: the call
// returns the out-of-memory result with its text, nothing throws out of the wave-input
// functions or the threads they run calls on, and when not even the error box can be
// made its text goes to stderr and the program ends with status 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/out_of_memory.h"

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"
#include "tests/support/app_fixture.h"
#include "tests/support/starved_new.h"

// From the moment a test says so, every allocation through new fails.
namespace {
std::atomic<bool> starved{false};
}  // namespace

bool newStarved() { return starved.load(std::memory_order_relaxed); }

namespace {

std::string errorText(MMRESULT code) {
  char text[120];
  waveInGetErrorText(code, text, sizeof text);
  return text;
}

// A library that runs out of memory inside a call, on the thread the layer runs it on.
class StarvedBackend final : public InputBackend {
 public:
  MMRESULT getDevCaps(WAVEINCAPS&, std::string&) override { throw std::bad_alloc(); }
  MMRESULT open(const PCMWAVEFORMAT&, std::unique_ptr<InputStream>&, std::string&) override { throw std::bad_alloc(); }
};

TEST(OutOfMemory, InsideADeviceCallOrAroundItTheCallReturnsTheOutOfMemoryResult) {
  const PCMWAVEFORMAT f = pcmWaveFormat(10000, 2, 16);
  HWAVEIN h = 0;
  WAVEINCAPS caps{};
  {
    SCOPED_TRACE("inside the backend's call, on its own thread");
    WaveInLayer layer(nullptr, std::make_unique<StarvedBackend>());
    EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOMEM);
    EXPECT_EQ(errorText(MMSYSERR_NOMEM), "Mémoire insuffisante pour l'entrée son.");
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOMEM);
  }
  {
    SCOPED_TRACE("on the calling thread, the text too");
    WaveInLayer layer(nullptr, makeDemoBackend());
    setWaveInErrorReason(MMSYSERR_NOMEM, "une raison d'avant");
    char text[120] = {};
    starved = true;
    const MMRESULT caps1 = waveInGetDevCaps(0, &caps, sizeof caps);
    const MMRESULT open1 = waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC);
    const MMRESULT textResult = waveInGetErrorText(MMSYSERR_NOMEM, text, sizeof text);
    starved = false;
    EXPECT_EQ(caps1, MMSYSERR_NOMEM);
    EXPECT_EQ(open1, MMSYSERR_NOMEM);
    EXPECT_EQ(textResult, MMSYSERR_NOERROR);
    EXPECT_STREQ(text, "Mémoire insuffisante pour l'entrée son.");
    EXPECT_EQ(layer.openDevices(), 0);
    // With memory back, the same layer works.
    EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  }
}

class OutOfMemoryAtStartUp : public AppFixture {};

TEST_F(OutOfMemoryAtStartUp, WhenNotEvenTheBoxCanBeMadeItsTextGoesToStderrAndTheProgramEnds) {
  EXPECT_EXIT(
      {
        alarm(20);
        // Memory runs out as the start-up asks for the capabilities, and stays out.
        WaveInLayerTesting::setFaultHook(*WaveInLayer::current(), [](WaveCall call, std::string&) {
          if (call == WaveCall::getDevCaps) starved = true;
          return MMSYSERR_NOERROR;
        });
        startUp();
      },
      ::testing::ExitedWithCode(1),
      "trazan: Probléme Matérielle : waveInGetDevCaps: Mémoire insuffisante pour l'entrée son\\.\n");
}

// Where nothing catches it, on any thread: the program says so and ends with status 1;
// anything else still ends it as an uncaught exception does.
TEST(OutOfMemory, UncaughtOnAnyThreadEndsTheProgramWithItsReason) {
  endOnOutOfMemory();
  EXPECT_EXIT(std::thread([] { throw std::bad_alloc(); }).join(), ::testing::ExitedWithCode(1),
              "trazan: out of memory\n");
  EXPECT_DEATH(std::thread([] { throw std::runtime_error("autre"); }).join(),
               "terminate called after throwing an instance of 'std::runtime_error'");
}

}  // namespace
