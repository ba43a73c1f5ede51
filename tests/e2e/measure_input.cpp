// Figures of the capture path, printed, never judged:
//   trazan_measure latency [buffers]  delay from the ALSA read that completes a buffer
//                                     to the main loop seeing it done (default input;
//                                     run by measure_input.sh beside a PulseAudio server)
//   trazan_measure passes [seconds]   running passes per second at 44100 and 10000
//                                     samples per second on the demo input, against rate / 200
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/main_loop.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/wave_in_platform.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/units.h"
#include "scope/draw.h"
#include "scope/measure.h"

namespace {

using Clock = std::chrono::steady_clock;

WAVEHDR* watched = nullptr;
std::atomic<int64_t> completedAt{0};  // ns on the steady clock

int64_t now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Notes when the frames handed on complete the watched buffer.
class TimedSink final : public FrameSink {
 public:
  explicit TimedSink(FrameSink& inner) : inner_(inner) {}
  void frames(const void* data, std::size_t count) override {
    const int64_t arrived = now();
    const bool before = polledFlags(*watched) & WHDR_DONE;
    inner_.frames(data, count);
    if (!before && (polledFlags(*watched) & WHDR_DONE)) completedAt.store(arrived, std::memory_order_relaxed);
  }
  void failed(MMRESULT code, std::string_view reason) override { inner_.failed(code, reason); }

 private:
  FrameSink& inner_;
};

class TimedStream final : public InputStream {
 public:
  explicit TimedStream(std::unique_ptr<InputStream> s) : s_(std::move(s)) {}
  ~TimedStream() override { s_.reset(); }
  MMRESULT start(FrameSink& sink, std::string& reason) override {
    sink_ = std::make_unique<TimedSink>(sink);
    return s_->start(*sink_, reason);
  }

 private:
  std::unique_ptr<InputStream> s_;
  std::unique_ptr<TimedSink> sink_;
};

class TimedBackend final : public InputBackend {
 public:
  explicit TimedBackend(std::unique_ptr<InputBackend> b) : b_(std::move(b)) {}
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override { return b_->getDevCaps(caps, reason); }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    std::unique_ptr<InputStream> inner;
    if (MMRESULT r = b_->open(f, inner, reason)) return r;
    stream = std::make_unique<TimedStream>(std::move(inner));
    return MMSYSERR_NOERROR;
  }

 private:
  std::unique_ptr<InputBackend> b_;
};

// A running pass with the capture wait taken out of captureCycle, so that the moment
// the loop sees the buffer done can be read; the rest is the pass's own work.
// waited: whether the loop was asleep in the wait when the buffer completed, rather
// than busy with events (repaints, the labels' tick).
int64_t timedPass(Trazan& t, bool& waited) {
  doEvents();
  waited = !(polledFlags(t.capture.waveHeader) & WHDR_DONE);
  while (!(polledFlags(t.capture.waveHeader) & WHDR_DONE)) waitEvents();
  const int64_t seen = now();
  const int64_t delay = seen - completedAt.load(std::memory_order_relaxed);
  captureCycle(t.capture, t.f1.ABselect);
  processSamples(switchesOf(t.f1), t.capture.samplesA, t.capture.samplesB, t.channelA, t.channelB);
  drawScreen(*t.f1.ecran, t.channelA.triggerPos, t.channelB.triggerPos, false, switchesOf(t.f1), t.capture.samplesA,
             t.capture.samplesB, t.channelA, t.channelB);
  return delay;
}

void startRunning(Trazan& t) {
  bindEvents(t);
  t.capture.quitProgram = [] {
    std::fprintf(stderr, "the input failed\n");
    std::_Exit(1);
  };
  startUp(t);
  QTest::mouseClick(t.f1.onoff, Qt::LeftButton);
}

int latency(int buffers) {
  installInputBackend(std::make_unique<TimedBackend>(makeAlsaBackend("default")));
  static Trazan t;
  watched = &t.capture.waveHeader;
  startRunning(t);
  for (int32_t rate : {10000, 44100}) {
    if (rate == 44100) QTest::mouseClick(&t.f1.ms(0), Qt::LeftButton);
    bool waited = false;
    for (int i = 0; i < 50; ++i) timedPass(t, waited);  // the stream settles
    std::vector<double> ms, asleep;
    for (int i = 0; i < buffers; ++i) {
      const double v = static_cast<double>(timedPass(t, waited)) / 1e6;
      ms.push_back(v);
      if (waited) asleep.push_back(v);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(asleep.begin(), asleep.end());
    if (!asleep.empty())
      std::printf("rate %d: %zu of them completed while the loop slept in the wait: median %.3f ms, worst %.3f ms\n",
                  rate, asleep.size(), asleep[asleep.size() / 2], asleep.back());
    const auto over1 = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 1; });
    std::printf("rate %d: %d buffers, completion seen after the completing read: median %.3f ms, 90%% %.3f ms, "
                "99%% %.3f ms, worst %.3f ms; %ld over 1 ms\n",
                rate, buffers, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms[ms.size() * 99 / 100], ms.back(),
                static_cast<long>(over1));
  }
  closeCapture(t.capture);
  return 0;
}

int passes(double seconds) {
  installInputBackend(makeDemoBackend());
  static Trazan t;
  startRunning(t);
  for (auto [index, rate] : {std::pair{0, 44100}, std::pair{2, 10000}}) {
    QTest::mouseClick(&t.f1.ms(index), Qt::LeftButton);
    for (int i = 0; i < 20; ++i) mainLoopPass(t);
    QElapsedTimer clock;
    clock.start();
    long n = 0;
    while (clock.elapsed() < seconds * 1000) {
      mainLoopPass(t);
      ++n;
    }
    const double perSecond = n / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
    std::printf("rate %d: %.1f passes per second, rate / 200 = %.1f (%.0f%%)\n", rate, perSecond, rate / 200.0,
                100 * perSecond / (rate / 200.0));
  }
  closeCapture(t.capture);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  initWidgetDefaults();
  setWaveInNotifier(&wakeEventPump);
  const char* what = argc > 1 ? argv[1] : "";
  int status = 2;
  if (!std::strcmp(what, "latency"))
    status = latency(argc > 2 ? std::atoi(argv[2]) : 1000);
  else if (!std::strcmp(what, "passes"))
    status = passes(argc > 2 ? std::atof(argv[2]) : 5);
  else
    std::fprintf(stderr, "usage: %s latency [buffers] | passes [seconds]\n", argv[0]);
  // Ends as the program does: the instrument lives to the end of the process.
  std::fflush(nullptr);
  std::_Exit(status);
}
