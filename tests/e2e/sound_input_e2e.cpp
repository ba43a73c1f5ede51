// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument on the real sound input: the real window and main loop, the input the
// calling script names in TRAZAN_INPUT (ALSA's "default" through a server's plugin, or a
// server natively), and the server that the script started (see pulse.sh), whose null
// sink "scope" the script plays tones into. Run by the *_test.sh scripts of this folder
// with a --gtest_filter for what they set up; never on its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/stream_tap.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/wavein/utf8.h"
#include "scope/draw.h"
#include "platform/widgets/own_enabled.h"
#include "tests/support/app_fixture.h"
#include "tests/support/starved_new.h"

// From the moment a test says so, every allocation through new on the server library's
// loop thread (libpulse's "threaded-ml", the PipeWire input's "trazan-pipewire") fails;
// every other thread allocates as usual.
namespace {
std::atomic<bool> loopStarved{false};

bool onServerLoop() {
  thread_local const bool loop = [] {
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    return std::string_view(name) == "threaded-ml" || std::string_view(name) == "trazan-pipewire";
  }();
  return loop;
}
}  // namespace

bool newStarved() { return loopStarved.load(std::memory_order_relaxed) && onServerLoop(); }

namespace {

constexpr int rate = 10000;  // the start time base

// The strongest frequency of 200 samples at the start rate (multiples of 50 Hz), the
// share of the signal's power it holds, and its amplitude. The amplitude is its bin's:
// a 1 kHz tone sampled ten times a period peaks at a sample only when its phase allows,
// and its highest sample may be 5 % under its amplitude.
struct Tone {
  double hz = 0, share = 0, amplitude = 0;
};

Tone strongest(const int16_t* s) {
  Tone t;
  double total = 0, best = 0;
  double mean = 0;
  for (int i = 0; i < 200; ++i) mean += s[i] / 200.0;
  for (int k = 1; k < 100; ++k) {
    double re = 0, im = 0;
    for (int i = 0; i < 200; ++i) {
      const double a = 2 * std::numbers::pi * k * i / 200;
      re += (s[i] - mean) * std::cos(a);
      im -= (s[i] - mean) * std::sin(a);
    }
    const double p = re * re + im * im;
    total += p;
    if (p > best) {
      best = p;
      t.hz = k * rate / 200.0;
    }
  }
  t.share = total > 0 ? best / total : 0;
  t.amplitude = 2 * std::sqrt(best) / 200;
  return t;
}

bool silent(const int16_t* s) {
  for (int i = 0; i < 200; ++i)
    if (std::abs(int{s[i]}) > 100) return false;
  return true;
}

std::string input() {
  const char* setting = std::getenv("TRAZAN_INPUT");
  return setting ? setting : "default";
}

// How the input's reasons begin, as a pattern: "ALSA « default »", "PulseAudio « s »".
std::string reasonHead() {
  const std::string in = input();
  const auto colon = in.find(':');
  const std::string kind = in.substr(0, colon), name = colon == std::string::npos ? "" : in.substr(colon + 1);
  const std::string server = kind == "pulse" ? "PulseAudio" : kind == "pipewire" ? "PipeWire" : "ALSA";
  if (server == "ALSA") return "ALSA « " + (name.empty() ? std::string("default") : name) + " »";
  return name.empty() ? server : server + " « " + name + " »";
}

class RealInput : public ::testing::Test {
 protected:
  void SetUp() override {
    installInputBackend(nullptr);  // the one the environment names
    boxes = std::make_unique<MessageBoxes>();
  }
  void TearDown() override {
    if (t) closeCapture(t->capture);
    t.reset();
    reportingHost.reset();
    boxes.reset();
  }

  // Start-up as the program runs it; quitting first prints what the user was shown.
  void startInstrument() {
    t = std::make_unique<Trazan>(WaveInLayer::current());
    bindEvents(*t);
    reportingHost = quitReportingBoxes(*t, *boxes);
    ::startUp(*t);
  }
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }
  void clickOn() {
    ASSERT_EQ(t->f1.onoff->text(), "ON");
    ASSERT_TRUE(t->f1.onoff->isEnabled()) << "the device check found no usable input";
    click(*t->f1.onoff);
    ASSERT_TRUE(t->running);
  }
  // Capture steps until the input carries sound (a server's stream may take a moment
  // to begin), at most maxCycles.
  bool untilSound(int maxCycles) {
    for (int i = 0; i < maxCycles; ++i) {
      captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
      if (!silent(t->capture.samplesA) || !silent(t->capture.samplesB)) return true;
    }
    return false;
  }

  std::unique_ptr<Trazan> t;
  std::unique_ptr<MessageBoxes> boxes;
  std::unique_ptr<CaptureHost> reportingHost;
};

// ---- tones (script: 1000 Hz left, 250 Hz right, both at 0.9 of full scale) ----------

TEST_F(RealInput, StereoToneArrivesLeftInAAndRightInB) {
  startInstrument();
  EXPECT_TRUE(ownEnabled(&t->f1.ms(0))) << "the sound server records 44.1 kHz stereo 16 bits";
  EXPECT_TRUE(ownEnabled(&t->f1.ms(8))) << "and 100 samples per second";
  click(t->f1.ABselect(1));  // channel B on as well
  clickOn();
  ASSERT_TRUE(untilSound(500)) << "no sound arrived";
  // The next buffers, each a separate snapshot, all carry both tones.
  for (int n = 0; n < 20; ++n) {
    captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
    const Tone a = strongest(t->capture.samplesA), b = strongest(t->capture.samplesB);
    SCOPED_TRACE(testing::Message() << "buffer " << n << ": A " << a.hz << " Hz (" << a.share << ", amplitude "
                                    << a.amplitude << "), B " << b.hz << " Hz (" << b.share << ", amplitude "
                                    << b.amplitude << ")");
    EXPECT_EQ(a.hz, 1000);
    EXPECT_EQ(b.hz, 250);
    EXPECT_GT(a.share, 0.9);
    EXPECT_GT(b.share, 0.9);
    // 0.9 of full scale, give or take the server's resampling.
    EXPECT_NEAR(a.amplitude, 0.9 * 32768, 0.05 * 32768);
    EXPECT_NEAR(b.amplitude, 0.9 * 32768, 0.05 * 32768);
  }
}

// Longer than the stall limit (5 s), each buffer a 1 kHz tone in A: a chain of plugins
// whatever its period and wake-ups (script: 1000 Hz left, 250 Hz right).
TEST_F(RealInput, ToneGoesOnForLongerThanTheStallLimit) {
  startInstrument();
  clickOn();
  ASSERT_TRUE(untilSound(500)) << "no sound arrived";
  QElapsedTimer clock;
  clock.start();
  int buffers = 0, tones = 0;
  while (clock.elapsed() < 7000) {
    captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
    ++buffers;
    if (strongest(t->capture.samplesA).hz == 1000) ++tones;
  }
  EXPECT_TRUE(boxes->seen.empty()) << boxes->seen.front().text;
  // 50 buffers a second at 10000 samples per second.
  EXPECT_GT(buffers, 200);
  EXPECT_GT(tones, buffers * 9 / 10);
}

// ---- a ramp (script: each frame carries its index, left the low 16 bits) ------------

// No buffer may hold a splice, however late each pass queues its buffer again. A player
// that falls behind makes the sink fill silence, never a jump: frames of index 0 stand
// for silence, and only two frames of the ramp side by side must follow on. A jump the
// server itself made shows in the tap (every frame the input delivered) where the
// input marked no gap: such a jump is the server's, not a splice, and is reported.
TEST_F(RealInput, RampArrivesInUnbrokenBuffers) {
  startInstrument();
  click(t->f1.ms(0));  // 44100 samples per second, the server's own rate
  TapReader tap(WaveInLayer::current()->tap());
  std::set<std::pair<uint32_t, uint32_t>> serverJumps;
  std::vector<int16_t> spans(2 * 4096);
  uint32_t last = 0;
  bool following = false;  // last is the frame before the next one the tap gives
  int marked = 0;
  const auto readTap = [&] {
    for (;;) {
      const TapReader::Span s = tap.read(spans.data(), 4096);
      if (s.newStream || s.gapMarked || s.overrun) following = false;
      marked += s.gapMarked;
      for (std::size_t i = 0; i < s.frames; ++i) {
        const uint32_t n = static_cast<uint16_t>(spans[2 * i]) | static_cast<uint32_t>(static_cast<uint16_t>(spans[2 * i + 1])) << 16;
        if (following && last != 0 && n != 0 && n != last + 1) serverJumps.insert({last, n});
        last = n;
        following = true;
      }
      if (s.frames == 0) return;
    }
  };
  clickOn();
  // The channels' copies, taken before the buffer went back to the device, which may be
  // writing into it again by now.
  const auto indexAt = [this](int i) {
    const Capture& c = t->capture;
    return static_cast<uint16_t>(c.samplesA[i]) | static_cast<uint32_t>(static_cast<uint16_t>(c.samplesB[i])) << 16;
  };
  std::mt19937 random(11);
  int ramps = 0, broken = 0, jumps = 0;
  std::string firstBreak;
  QElapsedTimer clock;
  clock.start();
  while (ramps < 1500 && clock.elapsed() < 60000) {
    captureCycle(t->capture, [] { return ChannelsWanted{true, true}; });
    readTap();
    bool any = false;
    for (int i = 1; i < sampleCount; ++i) {
      const uint32_t before = indexAt(i - 1), now = indexAt(i);
      any = any || now != 0;
      if (before == 0 || now == 0 || now == before + 1) continue;
      if (serverJumps.count({before, now})) {
        ++jumps;
      } else if (broken++ == 0) {
        firstBreak = std::to_string(before) + " then " + std::to_string(now) + " at frame " + std::to_string(i);
      }
    }
    if (any) ++ramps;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
  }
  std::fprintf(stderr, "%d buffers of the ramp; %zu jumps in what the server delivered (%d in buffers), %d gaps marked\n",
               ramps, serverJumps.size(), jumps, marked);
  EXPECT_EQ(ramps, 1500);
  EXPECT_EQ(broken, 0) << firstBreak;
  EXPECT_TRUE(boxes->seen.empty());
}

// ---- labels and trace (script: 1000 Hz left at half of full scale) -------------------

int tracePixels(DrawingArea& ecran) {
  const QImage img = ecran.image().convertToFormat(QImage::Format_RGB32);
  const QRgb red = qRgb(traceColourA.r, traceColourA.g, traceColourA.b);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == red) ++n;
  return n;
}

TEST_F(RealInput, HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed) {
  startInstrument();
  EXPECT_EQ(tracePixels(*t->f1.ecran), 0) << "nothing drawn before ON";
  clickOn();
  // The real passes, with the labels' timer ticking inside their waits. A 1 kHz tone
  // sampled ten times a period peaks at a sample only when its phase allows, so the
  // labels are watched until the peaks fall on samples (the script's tone drifts
  // slowly against the sampling).
  QElapsedTimer clock;
  clock.start();
  std::string seen;
  bool read = false;
  while (!read && clock.elapsed() < 60000) {
    mainLoopPass(*t);
    const std::string now = t->f1.freqA->text().toStdString() + " " + t->f1.VmaxA->text().toStdString() + " " +
                            t->f1.VminA->text().toStdString();
    if (now != seen) {
      std::fprintf(stderr, "labels: %s\n", now.c_str());
      seen = now;
    }
    read = now == "F=1000hz VM= 4.0v Vm= -4.0v";
  }
  EXPECT_TRUE(read) << "last read: " << seen;
  EXPECT_GT(tracePixels(*t->f1.ecran), 200) << "channel A's red trace on the screen";
}

// ---- how the stream shows in the server's listings (script: tone playing) -----------

// What the server lists of its recording streams, and what must be among it; the first
// is the stream's own (the client keeps the program's name while the stream rests).
struct Listing {
  std::string command;
  std::vector<std::string> expected;
};

Listing listingOf(const std::string& in) {
  if (in.starts_with("pipewire"))
    return {"pw-dump",
            {"\"node.description\": \"Trazan – entrée de l'oscilloscope\"", "\"application.name\": \"Trazan\"",
             "\"application.icon-name\": \"io.github.trazan.Trazan\"", "\"media.role\": \"Production\"",
             "\"media.category\": \"Capture\""}};
  Listing l{"pactl list source-outputs",
            {"application.name = \"Trazan\"", "application.icon_name = \"io.github.trazan.Trazan\"",
             "media.role = \"production\""}};
  if (in.starts_with("pulse")) l.expected.push_back("media.name = \"Trazan – entrée de l'oscilloscope\"");
  return l;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(RealInput, StreamNamesItselfInTheServersListing) {
  const Listing l = listingOf(input());
  startInstrument();
  clickOn();
  ASSERT_TRUE(untilSound(500));
  const std::string listed = run(l.command);
  for (const std::string& e : l.expected) EXPECT_NE(listed.find(e), std::string::npos) << e << " in:\n" << listed;
}

// The capability report names the source recorded from as its server describes it (the
// script reads the description with the server's own tools).
TEST_F(RealInput, CapabilitiesNameTheSourceRecordedFrom) {
  const char* described = std::getenv("E2E_SOURCE_DESCRIPTION");
  ASSERT_NE(described, nullptr) << "the script says what the source is called";
  startInstrument();
  EXPECT_EQ(std::string(t->capture.waveInCaps.szPname), utf8Head(described, 31));
}

// Stopped, the instrument leaves the server alone; ON brings the stream back.
TEST_F(RealInput, StoppedInstrumentReleasesItsStreamAndOnTakesItAgain) {
  const Listing l = listingOf(input());
  const auto listed = [&] { return run(l.command).find(l.expected.front()) != std::string::npos; };
  startInstrument();
  clickOn();
  ASSERT_TRUE(untilSound(500));
  ASSERT_TRUE(listed());
  click(*t->f1.onoff);
  ASSERT_FALSE(t->running);
  QElapsedTimer clock;
  clock.start();
  bool released = false;
  while (!released && clock.elapsed() < 10000) {
    pumpFor(100);
    released = !listed();
  }
  EXPECT_TRUE(released) << "the stream is still listed while stopped";
  clickOn();
  // The buffer that completed before the stop comes first; fresh tones follow.
  for (int i = 0; i < 2; ++i) captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
  EXPECT_TRUE(untilSound(500)) << "no sound after ON";
  EXPECT_TRUE(listed());
  EXPECT_TRUE(boxes->seen.empty());
}

// ---- no sound server ---------------------------------------------------------------

TEST_F(RealInput, WithoutSoundServerTheCapabilitiesQueryFailsWithTheSystemsReason) {
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : "
      "ALSA « default » : cannot find card '0' \\(ni carte son ni serveur de son\\)\n");
}

// A mistyped name while a server runs: the library's reason, and no talk of a missing
// card or server.
TEST_F(RealInput, AnUnknownPcmWhileAServerRunsIsReportedInTheLibrarysWords) {
  EXPECT_EXIT(
      {
        alarm(30);
        installInputBackend(makeAlsaBackend("nosuch"));
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : "
      "ALSA « nosuch » : Unknown PCM nosuch\n");
}

// ---- a server that stopped answering (script: server SIGSTOPped) ------------------

TEST_F(RealInput, WedgedServerIsNamedInTheStartUpBoxWithinSeconds) {
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : " +
          reasonHead() + " : le serveur ne répond pas\n");
}

// The sound server's library cannot make its context (script: a preloaded library makes
// pa_context_new_with_proplist and pw_context_new return null).
TEST_F(RealInput, LibraryWithoutAContextIsNamedInTheStartUpBox) {
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : " +
          reasonHead() + " : bibliothèque indisponible\n");
}

// ---- faults while capturing (script: tone playing) -----------------------------------

// The server the input talks to: PipeWire's daemon itself for the native PipeWire input.
void killServer() {
  const char* pid = std::getenv(input().starts_with("pipewire") ? "E2E_PIPEWIRE_PID" : "E2E_PULSE_PID");
  ASSERT_NE(pid, nullptr) << "the script names its server";
  ASSERT_EQ(::kill(std::atoi(pid), SIGKILL), 0);
}

TEST_F(RealInput, ServerKilledWhileCapturingIsReportedAndTheProgramEnds) {
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        clickOn();
        if (!untilSound(500)) std::_Exit(3);
        for (int i = 0; i < 10; ++i) mainLoopPass(*t);
        // Inside the next capture wait, as a crash would come.
        QTimer::singleShot(5, [] { killServer(); });
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window shown\nbox: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- L'entrée son ne répond "
      "plus : (ALSA « default »|PulseAudio|PipeWire) : [^\n]+\n");
}

// The server frozen under a running instrument: the input names the stall in a text it
// builds inside the server library's callback, where memory has run out. That is the
// stream's failure, out of memory, never an exception through the library's C frames.
TEST_F(RealInput, MemoryRunningOutInTheServersCallbackIsTheInputsFailure) {
  const char* pid = std::getenv(input().starts_with("pipewire") ? "E2E_PIPEWIRE_PID" : "E2E_PULSE_PID");
  ASSERT_NE(pid, nullptr) << "the script names its server";
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        clickOn();
        if (!untilSound(500)) std::_Exit(3);
        loopStarved = true;
        if (::kill(std::atoi(pid), SIGSTOP) != 0) std::_Exit(4);
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window shown\nbox: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- Mémoire insuffisante "
      "pour l'entrée son\\.\n");
  ::kill(std::atoi(pid), SIGCONT);
}

// The source recorded from disappears with the sink whose monitor it is.
TEST_F(RealInput, SourceRemovedWhileCapturingIsReportedAndTheProgramEnds) {
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        clickOn();
        if (!untilSound(500)) std::_Exit(3);
        for (int i = 0; i < 5; ++i) mainLoopPass(*t);
        if (std::system("pactl unload-module module-null-sink") != 0) std::_Exit(4);
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window shown\nbox: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- L'entrée son ne répond "
      "plus : " +
          reasonHead() + " : source retirée\n");
}

// The session manager will not link the stream to the node it names (script: another
// stream holds that node for itself): a refusal, said as such, not a removal.
TEST_F(RealInput, LinkRefusedBySessionManagerIsNamedSo) {
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        clickOn();
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window shown\nbox: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- L'entrée son ne répond "
      "plus : " +
          reasonHead() + " : liaison refusée par le gestionnaire de session\n");
}

// ---- a source that does not exist ----------------------------------------------------

TEST_F(RealInput, UnknownSourceIsNamedInTheStartUpBox) {
  const std::string in = input();
  const std::string name = in.substr(in.find(':') + 1);
  const std::string reason = in.starts_with("pipewire") ? "PipeWire : cible « " + name + " » introuvable"
                                                        : "PulseAudio : source « " + name + " » introuvable";
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : " + reason +
          "\n");
}

void setSinkSuspended(bool suspended) {
  const std::string command = std::string("pactl suspend-sink scope ") + (suspended ? "1" : "0");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The monitor of a null sink cannot be suspended on its own: suspending the sink
// suspends it, and the recording stream then gets nothing, without any error.
TEST_F(RealInput, SuspendedAndResumedSourceCaptureGoesOn) {
  startInstrument();
  clickOn();
  ASSERT_TRUE(untilSound(500));
  setSinkSuspended(true);
  // Resumed from inside the capture wait that the suspension holds up.
  bool resumed = false;
  QTimer::singleShot(1500, [&] {
    setSinkSuspended(false);
    resumed = true;
  });
  QElapsedTimer clock;
  clock.start();
  int passes = 0, toneAfterResume = 0;
  while (clock.elapsed() < 6000) {
    captureCycle(t->capture, [this] { return channelsWanted(t->f1); });
    ++passes;
    if (resumed && strongest(t->capture.samplesA).hz == 1000) ++toneAfterResume;
  }
  EXPECT_TRUE(resumed);
  EXPECT_GT(toneAfterResume, 20) << "capture went on after the resume (" << passes << " passes)";
  EXPECT_TRUE(boxes->seen.empty());
}

TEST_F(RealInput, SourceSuspendedForGoodIsReportedAndTheProgramEnds) {
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        clickOn();
        if (!untilSound(500)) std::_Exit(3);
        setSinkSuspended(true);
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "box: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- L'entrée son ne répond plus : " + reasonHead() +
          " : aucun échantillon depuis [0-9]+ s\n");
  setSinkSuspended(false);
}

TEST_F(RealInput, ClosingWhileRunningAtTheSlowestRateEndsTheProgram) {
  EXPECT_EXIT(
      {
        alarm(60);
        startInstrument();
        click(t->f1.ms(8));  // 100 samples per second: a buffer lasts 2 s
        ASSERT_EQ(t->capture.captureParams.sampleRate, 100);
        clickOn();
        mainLoopPass(*t);
        // The window's close box, in the middle of the next capture wait: the close
        // waits for the buffer in progress, then the program ends.
        QTimer::singleShot(700, [this] { t->f1.close(); });
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- a WAV file as the input (script: E2E_WAV names it) -----------------------------

class FileInput : public RealInput {
 protected:
  void SetUp() override {
    const char* wav = std::getenv("E2E_WAV");
    ASSERT_NE(wav, nullptr) << "the script names the file";
    installInputBackend(makeInputBackend(std::string("file:") + wav));
    boxes = std::make_unique<MessageBoxes>();
  }
};

// Script: a mono 1 kHz tone at 44.1 kHz, played at the start rate of 10 kHz.
TEST_F(FileInput, MonoToneReadsItsFrequencyOnBothChannels) {
  startInstrument();
  EXPECT_TRUE(ownEnabled(&t->f1.ms(0))) << "every format, 44.1 kHz too";
  EXPECT_TRUE(ownEnabled(&t->f1.ms(8))) << "and 100 samples per second";
  click(t->f1.ABselect(1));
  clickOn();
  QElapsedTimer clock;
  clock.start();
  std::string seen;
  while (seen != "F=1000hz F=1000hz" && clock.elapsed() < 30000) {
    mainLoopPass(*t);
    seen = t->f1.freqA->text().toStdString() + " " + t->f1.freqB->text().toStdString();
  }
  EXPECT_EQ(seen, "F=1000hz F=1000hz");
  EXPECT_TRUE(boxes->seen.empty());
}

// Script: a stereo 1 kHz tone recorded at 10 kHz; E2E_TIME_BASE the time base's row.
// Every tick of the labels' timer over E2E_SECONDS seconds, once the first second has
// gone, must read one of E2E_READOUT (comma-separated): what an unbroken buffer of the
// tone gives at any phase. A buffer that begins just before a rising edge finds the
// edge's second crossing at index 1, a sample late, and reads one of E2E_EDGE_READOUT
// too. A buffer that joins frames from both sides of a gap reads anything.
TEST_F(FileInput, ToneReadsItsFrequencyAtEveryReadout) {
  const char* row = std::getenv("E2E_TIME_BASE");
  const char* readout = std::getenv("E2E_READOUT");
  const char* edge = std::getenv("E2E_EDGE_READOUT");
  ASSERT_TRUE(row && readout && edge) << "the script says which time base and what it reads";
  const auto among = [](const std::string& text, const std::string& list) {
    return ("," + list + ",").find("," + text + ",") != std::string::npos;
  };
  const int seconds = std::getenv("E2E_SECONDS") ? std::atoi(std::getenv("E2E_SECONDS")) : 20;
  startInstrument();
  click(t->f1.ms(std::atoi(row)));
  clickOn();
  QElapsedTimer clock;
  clock.start();
  int readings = 0, edges = 0, wrong = 0;
  std::string firstWrong;
  while (clock.elapsed() < 1000 * (seconds + 1)) {
    // The timer writes the labels from the pumps of a pass, before its own measurement:
    // what they show is the last pass's. Cleared, each write is seen once.
    const int16_t trigger = t->channelA.triggerPos;
    mainLoopPass(*t);
    const std::string now = t->f1.freqA->text().toStdString();
    if (now.empty()) continue;
    t->f1.freqA->setText(QString());
    if (clock.elapsed() < 1000) continue;
    ++readings;
    const bool atEdge = trigger == 1 && among(now, edge);
    edges += atEdge;
    if (!among(now, readout) && !atEdge && wrong++ == 0)
      firstWrong = now + " (trigger at " + std::to_string(trigger) + ")";
  }
  std::fprintf(stderr, "%d readings, %d of a buffer begun at an edge\n", readings, edges);
  EXPECT_GE(readings, 2 * seconds - 1);
  EXPECT_EQ(wrong, 0) << wrong << " of " << readings << " readings wrong, the first " << firstWrong;
  EXPECT_TRUE(boxes->seen.empty());
}

// Script: a 50 Hz tone, which "100ms" (100 samples a second) filters flat: the first
// picture is flat too, not the resampler's ringing from the silence it starts on, which
// read "F=4hz" and kept it, since a flat trace triggers nothing.
TEST_F(FileInput, ToneFilteredFlatAtTheSlowestTimeBaseIsFlatFromTheFirstPicture) {
  startInstrument();
  click(t->f1.ms(8));
  clickOn();
  mainLoopPass(*t);
  pumpFor(600);  // a tick of the labels
  EXPECT_EQ(t->f1.freqA->text().toStdString(), "F=");
  EXPECT_EQ(t->f1.VmaxA->text().toStdString(), "VM= 0.0v");
  EXPECT_TRUE(boxes->seen.empty());
}

// Script: the same file cut short.
TEST_F(FileInput, CutFileIsReportedWithItsReasonAndTheProgramEnds) {
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window hidden\nbox: Probléme Matérielle : waveInGetDevCaps -- Entrée son inaccessible : "
      "« cut\\.wav » : fichier tronqué : 441000 octets de son annoncés, 199956 présents\n");
}

// Script: a copy of the tone, which the case cuts short while it plays.
// Cut while it plays, and the instrument left as it is: the box comes at once, as an
// input that stopped, with the reason a cut file has.
TEST_F(FileInput, FileCutWhileItPlaysIsReportedAtOnce) {
  EXPECT_EXIT(
      {
        alarm(30);
        startInstrument();
        clickOn();
        for (int i = 0; i < 5; ++i) mainLoopPass(*t);
        std::filesystem::resize_file(std::getenv("E2E_WAV"), 20000);
        for (;;) mainLoopPass(*t);
      },
      ::testing::ExitedWithCode(0),
      "boxes: 1, window shown\nbox: Probléme Matérielle : (waveInAddBuffer|waveinStart) -- L'entrée son ne répond "
      "plus : « playing\\.wav » : fichier tronqué : 441000 octets de son annoncés, 19956 présents\n");
}

}  // namespace
