// SPDX-License-Identifier: GPL-3.0-or-later
// The capture engine on a scripted device inside the real window: unpacking into the
// channel arrays, the frames of a buffer taken as they stood when it completed, every
// failing call reported and ending the program, the close wait, and a time-base change
// run inside the engine's own waits.
#include <QTest>
#include <QTimer>
#include <string>
#include <unistd.h>

#include "platform/wavein/wave_in.h"
#include "tests/support/app_fixture.h"

namespace {

std::vector<int16_t> leftRight(int16_t (*left)(int), int16_t (*right)(int)) {
  return frames([left](int i) { return left(i); }, [right](int i) { return right(i); });
}
int16_t rampUp(int i) { return static_cast<int16_t>(i + 1); }
int16_t rampDown(int i) { return static_cast<int16_t>(-1000 - i); }
int16_t high(int i) { return static_cast<int16_t>(20000 + i); }
int16_t low(int i) { return static_cast<int16_t>(-20000 - i); }

class Engine : public AppFixture {
 protected:
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }
  // One capture step of a running pass (the processing after it scales the arrays in
  // place, so the engine is looked at on its own).
  void cycle(const std::vector<int16_t>& interleaved) {
    ASSERT_TRUE(device->deliver(interleaved));
    captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
  }
  bool arrayIs(const int16_t* a, int16_t (*f)(int)) {
    for (int i = 0; i < 200; ++i)
      if (a[i] != f(i)) return false;
    return true;
  }
};

TEST_F(Engine, UnpacksLeftIntoAAndRightIntoBAndAChannelOffKeepsItsArray) {
  startUp();
  click(t->f1.ABselect(1));  // both on
  cycle(leftRight(rampUp, rampDown));
  EXPECT_TRUE(arrayIs(t->capture.samplesA, rampUp));
  EXPECT_TRUE(arrayIs(t->capture.samplesB, rampDown));

  struct Case {
    bool a, b;
  };
  // From both on (A = rampUp, B = rampDown), each pass brings new frames.
  for (Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "A " << c.a << ", B " << c.b);
    t->f1.ABselect(0).setValue(c.a ? vbTrue : vbFalse);
    t->f1.ABselect(1).setValue(c.b ? vbTrue : vbFalse);
    cycle(leftRight(high, low));
    EXPECT_TRUE(arrayIs(t->capture.samplesA, c.a ? high : rampUp));
    EXPECT_TRUE(arrayIs(t->capture.samplesB, c.b ? low : rampDown));
    // Back to both on with the first frames.
    t->f1.ABselect(0).setValue(vbTrue);
    t->f1.ABselect(1).setValue(vbTrue);
    cycle(leftRight(rampUp, rampDown));
  }
}

TEST_F(Engine, TakesTheFramesAsTheyStoodWhenTheBufferCompleted) {
  startUp();
  click(t->f1.ABselect(1));
  Capture& c = t->capture;
  // Every buffer full but the first, which the cycle takes: queued again, it is the
  // only one, and the device writes into it the moment it is queued, before the
  // engine's own re-queue call has returned.
  ASSERT_TRUE(device->deliver(leftRight(rampUp, rampDown)));
  for (int i = 1; i < c.buffersQueued; ++i) ASSERT_TRUE(device->deliver(leftRight(low, high)));
  std::vector<int16_t> half = leftRight(high, low);
  half.resize(200);
  device->writeOnQueue(half);
  captureCycle(c, [this] { return channelsWanted(t->f1); });
  EXPECT_EQ(c.captureBuffer[0].frames[0], high(0)) << "the device did write after the re-queue";
  EXPECT_TRUE(arrayIs(c.samplesA, rampUp));
  EXPECT_TRUE(arrayIs(c.samplesB, rampDown));
  EXPECT_TRUE(polledFlags(c.waveHeader[0]) & WHDR_INQUEUE) << "recording again after the pass";
}

TEST_F(Engine, PassesAfterAStopTakeTheBuffersFilledMeanwhileInOrder) {
  startUp();
  Capture& c = t->capture;
  ASSERT_GE(c.buffersQueued, 2);
  // Stopped: the buffers queued at start-up fill, one after another; later frames are
  // lost.
  for (int16_t k = 1; k <= c.buffersQueued + 1; ++k)
    ASSERT_TRUE(device->deliver(frames([k](int) { return k; }, [](int) { return int16_t{0}; })));
  for (int16_t k = 1; k <= c.buffersQueued; ++k) {
    captureCycle(c, [this] { return channelsWanted(t->f1); });  // no new frames: the cycle does not wait
    EXPECT_EQ(c.samplesA[0], k);
  }
  EXPECT_FALSE(nextBufferDone(c)) << "the next pass waits for fresh frames";
}

// Releases a close that waits too long, so that a wait that should not happen fails
// the test instead of hanging it.
struct WaitGuard {
  explicit WaitGuard(Capture& c) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&c, this] {
      waited = true;
      waveInReset(c.hWaveIn);
    });
    timer.start(3000);
  }
  QTimer timer;
  bool waited = false;
};

TEST_F(Engine, CloseDoesNotWaitForAHeaderNeverPrepared) {
  device->caps.dwFormats = WAVE_FORMAT_1M16;  // no 16-bit stereo: no device opened
  startUp();
  ASSERT_EQ(t->capture.waveHeader[0].dwFlags, 0u);
  WaitGuard guard(t->capture);
  closeCapture(t->capture);
  EXPECT_FALSE(guard.waited);
  EXPECT_EQ(device->openStreams(), 0);
}

TEST_F(Engine, CloseWhileStoppedDoesNotWaitAndReleasesTheDevice) {
  startUp();
  Capture& c = t->capture;
  for (int i = 0; i < c.buffersQueued; ++i) ASSERT_TRUE(device->deliver(leftRight(rampUp, rampDown)));
  WaitGuard guard(c);
  closeCapture(c);
  EXPECT_FALSE(guard.waited);
  EXPECT_EQ(device->openStreams(), 0);
  for (int i = 0; i < c.buffersQueued; ++i)
    EXPECT_EQ(polledFlags(c.waveHeader[i]), WHDR_DONE) << "closing keeps the done flag, unprepared";
}

TEST_F(Engine, CloseWaitsForTheBufferBeingFilledOnlyAndTakesBackTheOthers) {
  startUp();
  Capture& c = t->capture;
  ASSERT_GE(c.buffersQueued, 3);
  ASSERT_TRUE(device->deliver(leftRight(rampUp, rampDown)));
  std::vector<int16_t> half = leftRight(high, low);
  half.resize(200);
  ASSERT_TRUE(device->deliver(half));
  // The second buffer is half full: the close waits for its other half only.
  QTimer::singleShot(30, [&] { device->deliver(half); });
  WaitGuard guard(c);
  closeCapture(c);
  EXPECT_FALSE(guard.waited);
  EXPECT_EQ(c.waveHeader[1].dwBytesRecorded, captureBufferBytes);
  EXPECT_EQ(c.waveHeader[2].dwBytesRecorded, 0u) << "handed back unfilled";
  for (int i = 0; i < c.buffersQueued; ++i) EXPECT_EQ(polledFlags(c.waveHeader[i]), WHDR_DONE) << i;
}

TEST_F(Engine, TimeBaseChangeInsideTheCaptureWaitGoesOnWithTheNewBuffer) {
  startUp();
  QTimer::singleShot(20, [this] { click(t->f1.ms(4)); });  // 2000 samples per second
  // The change's close waits for the buffer in progress; the reopened device then
  // fills the new one.
  QTimer::singleShot(60, [this] { device->deliver(leftRight(high, low)); });
  QTimer::singleShot(100, [this] { device->deliver(leftRight(rampUp, rampDown)); });
  captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
  EXPECT_EQ(device->openedRates().back(), 2000u);
  EXPECT_EQ(device->openStreams(), 1);
  EXPECT_TRUE(arrayIs(t->capture.samplesA, rampUp)) << "the cycle took the buffer of the reopened device";
  EXPECT_FLOAT_EQ(t->channelA.timePerDiv, 0.005f);
}

TEST_F(Engine, TimeBaseChangeInsideACloseWaitEndsAtTheRateChosenLast) {
  startUp();
  // The slowest time base's close waits for the buffer queued at start-up; inside that
  // wait the user picks 10 ms, whose own close and open run to the end first.
  QTimer::singleShot(20, [this] { click(t->f1.ms(5)); });
  QTimer::singleShot(60, [this] { device->deliver(leftRight(high, low)); });    // ends the inner close
  QTimer::singleShot(100, [this] { device->deliver(leftRight(high, low)); });   // ends the outer close
  click(t->f1.ms(8));
  const std::vector<uint32_t> rates = device->openedRates();
  ASSERT_EQ(rates.size(), 4u);
  EXPECT_EQ(rates[0], 100u) << "start-up trial";
  EXPECT_EQ(rates[1], 10000u);
  EXPECT_EQ(rates[2], 1000u) << "inner change";
  EXPECT_EQ(rates[3], 1000u) << "the outer open takes the last rate chosen";
  EXPECT_EQ(t->capture.captureParams.sampleRate, 1000);
  EXPECT_EQ(device->openStreams(), 1);
  EXPECT_TRUE(polledFlags(t->capture.waveHeader[0]) & WHDR_INQUEUE);
  EXPECT_TRUE(t->f1.ms(5).isChecked());
}

// ---- failures end the program ------------------------------------------------------

std::string quotedForRegex(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (std::string_view("\\^$.|?*+()[]{}").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

struct Failure {
  const char* name;
  WaveCall call;
  MMRESULT code;
  bool whileRunning;  // the call fails in a running pass, not at start-up
  const char* title;
  const char* text;
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class Failing : public Engine, public ::testing::WithParamInterface<Failure> {};

TEST_P(Failing, ShowsTheCallAndItsTextThenEndsTheProgram) {
  const Failure& f = GetParam();
  device->failureReason = "raison du système";
  const std::string expected = std::string("boxes: 1, window ") + (f.whileRunning ? "shown" : "hidden") +
                               "\nbox: " + f.title + " -- " + f.text + "\n";
  EXPECT_EXIT(
      {
        alarm(20);  // a wait that never ends fails the test instead of hanging it
        if (f.whileRunning) {
          startUpReporting();
          run();
          device->failing[f.call] = f.code;
          feed(leftRight(rampUp, rampDown));
          for (;;) mainLoopPass(*t);
        }
        if (f.call == WaveCall::open) {
          device->refusedRates = {10000};
        } else if (f.call == WaveCall::getDevCaps) {
          device->capsResult = f.code;
        } else {
          device->failing[f.call] = f.code;
        }
        startUpReporting();
      },
      ::testing::ExitedWithCode(0), quotedForRegex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Failing,
    ::testing::Values(
        Failure{"capabilities", WaveCall::getDevCaps, MMSYSERR_NODRIVER, false,
                "Probléme Matérielle : waveInGetDevCaps", "L'entrée son ne répond plus : raison du système"},
        Failure{"open", WaveCall::open, WAVERR_BADFORMAT, false, "Probléme Matérielle : WaveInOpen",
                "L'entrée son ne peut pas enregistrer dans ce format : 10000 Hz refusés par le périphérique de test"},
        Failure{"prepare", WaveCall::prepareHeader, MMSYSERR_NOMEM, false, "Probléme Matérielle : waveInPrepareHeader",
                "Mémoire insuffisante pour l'entrée son : raison du système"},
        Failure{"add", WaveCall::addBuffer, MMSYSERR_ERROR, false, "Probléme Matérielle : waveInAddBuffer",
                "Erreur du périphérique d'entrée son : raison du système"},
        // The buffer is queued on a device that never starts: the shutdown must not wait for it.
        Failure{"start", WaveCall::start, MMSYSERR_NODRIVER, false, "Probléme Matérielle : waveinStart",
                "L'entrée son ne répond plus : raison du système"},
        Failure{"threadStart", WaveCall::threadStart, MMSYSERR_NOMEM, false, "Probléme Matérielle : waveinStart",
                "Mémoire insuffisante pour l'entrée son : impossible de lancer le fil de capture"},
        Failure{"addWhileRunning", WaveCall::addBuffer, MMSYSERR_ERROR, true, "Probléme Matérielle : waveInAddBuffer",
                "Erreur du périphérique d'entrée son : raison du système"},
        Failure{"startWhileRunning", WaveCall::start, MMSYSERR_NOTENABLED, true, "Probléme Matérielle : waveinStart",
                "Le pilote d'entrée son n'est pas activé : raison du système"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Engine, DeviceFailingWhileRecordingIsReportedAtTheNextCall) {
  EXPECT_EXIT(
      {
        alarm(20);
        startUpReporting();
        run();
        // The capture wait is in progress when the card goes away.
        QTimer::singleShot(30, [this] { device->failNow(MMSYSERR_NODRIVER, "câble débranché"); });
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "box: Probléme Matérielle : waveInAddBuffer -- L'entrée son ne répond plus : câble débranché\n");
}

TEST_F(Engine, RefusedTimeBaseIsReportedAndEndsTheProgram) {
  device->refusedRates = {20000};
  EXPECT_EXIT(
      {
        alarm(20);
        startUpReporting();
        feed(leftRight(rampUp, rampDown));
        click(t->f1.ms(1));
      },
      ::testing::ExitedWithCode(0),
      "box: Probléme Matérielle : WaveInOpen -- L'entrée son ne peut pas enregistrer dans ce format : 20000 Hz");
}

}  // namespace
