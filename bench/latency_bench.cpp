// SPDX-License-Identifier: GPL-3.0-or-later
// How long a completed buffer waits before the main loop sees it: from the moment the
// input backend hands over the frames that complete the buffer (its 200th frame) to the
// moment captureCycle, done waiting, queues the buffer again. The passes are the real
// program's (mainLoopPass: pump, capture, process, draw) on the offscreen platform.
//
//   trazan_latency [--input=NAME] [--rate=N] [--buffers=N] [--dump=FILE] [--probe] [--screen] [--on]
//
// NAME as in TRAZAN_INPUT (any input the program knows); default "default", 44100
// samples per second, 1000 buffers. Prints median, 99th percentile and worst in µs.
//
// --screen: from the same completion to the moment the X server has that buffer's
// picture on screen, the program's window shown on the X server of DISPLAY (xcb). Each
// picture the drawing area sends notes the completion time of the buffer it was drawn
// from (the last pass's); a thread of this program, on a connection of its own,
// notes when the X server reports the window's pixels changed inside the drawing area
// (DAMAGE, one report per flush). A picture's time on screen is the first report after
// its paint. Prints the same three figures, then "paint" (paint to report, median),
// the pictures counted and the pictures that no report followed.
// --probe only asks the input for its capabilities: prints "ok NAME-OF-DEVICE" and
// ends with 0, or prints the reason and ends with 3 (an input this build lacks, a
// server that does not answer).
// --on: ON pressed --buffers times (default 20), each after 1.5 s stopped (the input
// rests meanwhile) and stopped again 0.3 s after its first new picture, on the screen as
// --screen has it. For each press: from ON to the first frames the input delivers (the
// input's own first buffer: its stream taken back), and from those frames to the first
// picture drawn from them on the screen (the program's share). Prints "frames" and
// "share", each as median, least and most in µs.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/channel_tables.h"
#include "app/main_loop.h"
#include "bench/damage_watch.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Capture*> watched{nullptr};  // set once the device runs at the rate measured
// ns on Clock: when ON was pressed (0 while stopped), and the first delivery after it
std::atomic<int64_t> pressedAt{0}, firstFramesAt{0};
// ns on Clock, when the backend completed each buffer of the ring
std::atomic<int64_t> completedAt[captureRing]{};
std::vector<int64_t> latencies;       // ns, one per buffer
std::vector<int64_t> completions;     // ns on Clock, one per buffer

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Between the backend and the layer: notes when a delivery completes the watched buffer.
class TimingSink final : public FrameSink {
 public:
  explicit TimingSink(FrameSink& next) : next_(next) {}
  void frames(const void* data, std::size_t count) override {
    const int64_t t = nowNs();
    int64_t none = 0;
    if (pressedAt.load(std::memory_order_acquire) != 0) firstFramesAt.compare_exchange_strong(none, t);
    Capture* c = watched.load(std::memory_order_acquire);
    uint32_t before[captureRing] = {};
    if (c)
      for (int i = 0; i < captureRing; ++i) before[i] = polledFlags(c->waveHeader[i]);
    next_.frames(data, count);
    if (c)
      for (int i = 0; i < captureRing; ++i)
        if ((before[i] & WHDR_INQUEUE) && (polledFlags(c->waveHeader[i]) & WHDR_DONE))
          completedAt[i].store(t, std::memory_order_release);
  }
  void failed(MMRESULT code, std::string_view reason) override { next_.failed(code, reason); }
  std::size_t framesWanted() override { return next_.framesWanted(); }
  std::size_t framesWantedWithin(std::size_t batch) override { return next_.framesWantedWithin(batch); }

 private:
  FrameSink& next_;
};

class TimingStream final : public InputStream {
 public:
  explicit TimingStream(std::unique_ptr<InputStream> s) : inner_(std::move(s)) {}
  ~TimingStream() override { inner_.reset(); }
  MMRESULT start(FrameSink& sink, std::string& reason) override {
    sink_ = std::make_unique<TimingSink>(sink);
    return inner_->start(*sink_, reason);
  }
  // Called by captureCycle's re-queue, right after its wait saw the buffer done: the one
  // before the next the passes take.
  void bufferQueued() override {
    Capture* c = watched.load(std::memory_order_acquire);
    const int n = c ? std::max(c->buffersQueued, 1) : 1;
    const int64_t done = c ? completedAt[(c->nextBuffer + n - 1) % n].exchange(0, std::memory_order_acquire) : 0;
    if (done != 0) {
      latencies.push_back(nowNs() - done);
      completions.push_back(done);
    }
    inner_->bufferQueued();
  }

 private:
  std::unique_ptr<InputStream> inner_;
  std::unique_ptr<TimingSink> sink_;
};

class TimingBackend final : public InputBackend {
 public:
  explicit TimingBackend(std::unique_ptr<InputBackend> b) : inner_(std::move(b)) {}
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override { return inner_->getDevCaps(caps, reason); }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    std::unique_ptr<InputStream> s;
    const MMRESULT r = inner_->open(f, s, reason);
    if (r == MMSYSERR_NOERROR && s) stream = std::make_unique<TimingStream>(std::move(s));
    return r;
  }

 private:
  std::unique_ptr<InputBackend> inner_;
};

double microseconds(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

// Paints of the drawing area: when, and the completion time of the buffer shown.
struct Paint {
  int64_t at, completed;
};
std::vector<Paint> paints;

void notePicture() {
  if (!completions.empty()) paints.push_back({nowNs(), completions.back()});
}

// Runs the program's passes for a while, stopped or running.
void passesFor(Trazan& t, std::chrono::milliseconds d) {
  bool done = false;
  QTimer::singleShot(d, [&done] { done = true; });
  while (!done) mainLoopPass(t);
}

void printSpread(const char* name, std::vector<int64_t> l) {
  std::sort(l.begin(), l.end());
  std::printf("%s %.1f %.1f %.1f us\n", name, microseconds(l[l.size() / 2]), microseconds(l.front()),
              microseconds(l.back()));
}

// The presses of --on, once the window is shown and its damage watched.
int pressOn(Trazan& t, std::unique_ptr<DamageWatch> damage, const std::string& input, int rate, std::size_t presses) {
  struct Press {
    int64_t at, frames, paint;
  };
  std::vector<Press> done;
  for (std::size_t i = 0; i < presses; ++i) {
    passesFor(t, std::chrono::milliseconds(1500));
    firstFramesAt.store(0);
    const int64_t at = nowNs();
    pressedAt.store(at, std::memory_order_release);
    runStopClick(t);
    int64_t paint = 0;
    while (paint == 0 && nowNs() - at < 10'000'000'000) {
      mainLoopPass(t);
      const int64_t frames = firstFramesAt.load();
      for (auto p = paints.rbegin(); frames != 0 && p != paints.rend() && p->at > at; ++p)
        if (p->completed >= frames) paint = p->at;
    }
    passesFor(t, std::chrono::milliseconds(300));
    runStopClick(t);
    pressedAt.store(0);
    if (paint == 0) {
      std::fprintf(stderr, "trazan_latency: no new picture within 10 s of ON\n");
      return 1;
    }
    done.push_back({at, firstFramesAt.load(), paint});
  }
  passesFor(t, std::chrono::milliseconds(100));
  const std::vector<int64_t> shown = damage->times();
  damage.reset();
  std::vector<int64_t> frames, share;
  for (const Press& p : done) {
    // The first report of the window's pixels after the picture's paint: it is there.
    const auto on = std::lower_bound(shown.begin(), shown.end(), p.paint);
    if (on == shown.end()) continue;
    frames.push_back(p.frames - p.at);
    share.push_back(*on - p.frames);
  }
  if (frames.empty()) {
    std::fprintf(stderr, "trazan_latency: no new picture reached the screen\n");
    return 1;
  }
  std::printf("input %s, %d samples per second, %zu presses of ON after a rest\n", input.c_str(), rate, frames.size());
  printSpread("frames", frames);
  printSpread("share", share);
  std::fflush(stdout);
  closeCapture(t.capture);
  std::_Exit(0);
}

void printFigures(std::vector<int64_t> l) {
  std::sort(l.begin(), l.end());
  std::printf("median %.1f us\np99 %.1f us\nworst %.1f us\n", microseconds(l[l.size() / 2]),
              microseconds(l[l.size() * 99 / 100]), microseconds(l.back()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = "default";
  int rate = 44100;
  std::size_t buffers = 1000;
  std::string dump;  // a file for "completion-ns latency-ns" lines
  bool probe = false;
  bool screen = false;
  bool on = false;
  bool buffersGiven = false;  // --on presses 20 times unless told
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--input=", 0) == 0) input = a.substr(8);
    else if (a.rfind("--rate=", 0) == 0) rate = std::stoi(a.substr(7));
    else if (a.rfind("--buffers=", 0) == 0) buffers = std::stoul(a.substr(10)), buffersGiven = true;
    else if (a.rfind("--dump=", 0) == 0) dump = a.substr(7);
    else if (a == "--probe") probe = true;
    else if (a == "--screen") screen = true;
    else if (a == "--on") on = true;
    else {
      std::fprintf(stderr,
                   "usage: trazan_latency [--input=NAME] [--rate=N] [--buffers=N] [--dump=FILE] [--probe] [--screen]"
                   " [--on]\n");
      return 2;
    }
  }

  screen = screen || on;
  if (on && !buffersGiven) buffers = 20;
  if (screen) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    initXlibThreads();  // the damage watch's connection lives on a thread of its own
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  std::unique_ptr<InputBackend> backend = makeInputBackend(input);
  if (probe) {
    WAVEINCAPS caps{};
    std::string reason;
    if (backend->getDevCaps(caps, reason) != MMSYSERR_NOERROR) {
      std::printf("%s\n", reason.c_str());
      return 3;
    }
    std::printf("ok %.*s\n", static_cast<int>(strnlen(caps.szPname, sizeof caps.szPname)), caps.szPname);
    return 0;
  }

  QApplication app(argc, argv);
  initWidgetDefaults();
  WaveInLayer waveIn(&wakeWhenWanted, std::make_unique<TimingBackend>(std::move(backend)));

  static Trazan t(&waveIn);
  bindEvents(t);
  startUp(t);  // the start-up of the program, device check included: shows the window
  F1& f = t.f1;
  f.ABselect(1).setValue(vbTrue);
  // The time base of that rate, chosen as a click would.
  const auto row = std::find_if(timeBaseTable.begin(), timeBaseTable.end(),
                                [rate](const TimeBaseRow& r) { return r.sampleRate == rate; });
  if (row == timeBaseTable.end()) {
    std::fprintf(stderr, "trazan_latency: no time base samples at %d per second\n", rate);
    return 2;
  }
  f.ms(static_cast<int>(row - timeBaseTable.begin())).setValue(vbTrue);
  watched.store(&t.capture, std::memory_order_release);

  const std::size_t warmUp = 20;
  latencies.reserve(buffers + warmUp + 1);
  completions.reserve(buffers + warmUp + 1);
  std::unique_ptr<DamageWatch> damage;
  if (screen) {
    while (!f.ecran->isVisible()) mainLoopPass(t);
    paints.reserve(buffers + warmUp + 1);
    QWidget* top = f.ecran->window();
    const qreal dpr = top->devicePixelRatioF();
    const QRect area(f.ecran->mapTo(top, QPoint(0, 0)) * dpr, f.ecran->size() * dpr);
    damage = std::make_unique<DamageWatch>(top->winId(), area.x(), area.y(), area.width(), area.height(),
                                           on ? 200 * buffers + 100 : 2 * (buffers + warmUp) + 100, nowNs);
    f.ecran->onPictureShown = notePicture;
    if (on) return pressOn(t, std::move(damage), input, rate, buffers);
  }
  runStopClick(t);
  const auto t0 = Clock::now();
  while (latencies.size() < buffers + warmUp) mainLoopPass(t);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

  if (screen) {
    f.ecran->onPictureShown = nullptr;
    runStopClick(t);
    // The last picture's report, if it is still on its way.
    for (int i = 0; i < 20; ++i) mainLoopPass(t);
    const std::vector<int64_t> shown = damage->times();
    damage.reset();
    std::vector<int64_t> onScreen, paintToPixels;
    std::size_t unseen = 0, counted = 0;
    for (const Paint& p : paints) {
      if (p.completed < completions[warmUp]) continue;
      ++counted;
      const auto at = std::lower_bound(shown.begin(), shown.end(), p.at);
      if (at == shown.end() || *at - p.at > 100'000'000) {
        ++unseen;
        continue;
      }
      onScreen.push_back(*at - p.completed);
      paintToPixels.push_back(*at - p.at);
    }
    if (onScreen.empty()) {
      std::fprintf(stderr, "trazan_latency: no picture reached the screen\n");
      return 1;
    }
    std::sort(paintToPixels.begin(), paintToPixels.end());
    std::printf("input %s, %d samples per second, %zu buffers in %.2f s, to the screen\n", input.c_str(), rate,
                latencies.size() - warmUp, seconds);
    printFigures(onScreen);
    std::printf("paint %.1f us\npictures %zu\nunseen %zu\n", microseconds(paintToPixels[paintToPixels.size() / 2]),
                counted, unseen);
    std::fflush(stdout);
    closeCapture(t.capture);
    std::_Exit(0);
  }

  if (!dump.empty()) {
    if (FILE* out = std::fopen(dump.c_str(), "w")) {
      for (std::size_t i = warmUp; i < latencies.size(); ++i)
        std::fprintf(out, "%lld %lld\n", static_cast<long long>(completions[i] - completions[warmUp]),
                     static_cast<long long>(latencies[i]));
      std::fclose(out);
    }
  }
  std::vector<int64_t> l(latencies.begin() + warmUp, latencies.end());
  std::printf("input %s, %d samples per second, %zu buffers in %.2f s\n", input.c_str(), rate, l.size(), seconds);
  printFigures(l);
  std::fflush(stdout);
  closeCapture(t.capture);
  std::_Exit(0);
}
