// SPDX-License-Identifier: GPL-3.0-or-later
// How long a completed buffer waits before the main loop sees it: from the moment the
// input backend hands over the frames that complete the buffer (its 200th frame) to the
// moment captureCycle, done waiting, queues the buffer again. The passes are the real
// program's (mainLoopPass: pump, capture, process, draw) on the offscreen platform.
//
//   trazan_latency [--input=NAME] [--rate=N] [--buffers=N] [--dump=FILE] [--probe]
//
// NAME as in TRAZAN_INPUT (any input the program knows); default "default", 44100
// samples per second, 1000 buffers. Prints median, 99th percentile and worst in µs.
// --probe only asks the input for its capabilities: prints "ok NAME-OF-DEVICE" and
// ends with 0, or prints the reason and ends with 3 (an input this build lacks, a
// server that does not answer).
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/channel_tables.h"
#include "app/main_loop.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<WAVEHDR*> watched{nullptr};  // set once the device runs at the rate measured
std::atomic<int64_t> completedAt{0};  // ns on Clock, when the backend completed the buffer
std::vector<int64_t> latencies;       // ns, one per buffer
std::vector<int64_t> completions;     // ns on Clock, one per buffer

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Between the backend and the layer: notes when a delivery completes the watched buffer.
class TimingSink final : public FrameSink {
 public:
  explicit TimingSink(FrameSink& next) : next_(next) {}
  void frames(const void* data, std::size_t count) override {
    const int64_t t = nowNs();
    WAVEHDR* h = watched.load(std::memory_order_acquire);
    const uint32_t before = h ? polledFlags(*h) : 0;
    next_.frames(data, count);
    if ((before & WHDR_INQUEUE) && (polledFlags(*h) & WHDR_DONE)) completedAt.store(t, std::memory_order_release);
  }
  void failed(MMRESULT code, std::string_view reason) override { next_.failed(code, reason); }
  std::size_t framesWanted() override { return next_.framesWanted(); }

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
  // Called by captureCycle's re-queue, right after its wait saw the buffer done.
  void bufferQueued() override {
    const int64_t done = completedAt.exchange(0, std::memory_order_acquire);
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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string input = "default";
  int rate = 44100;
  std::size_t buffers = 1000;
  std::string dump;  // a file for "completion-ns latency-ns" lines
  bool probe = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--input=", 0) == 0) input = a.substr(8);
    else if (a.rfind("--rate=", 0) == 0) rate = std::stoi(a.substr(7));
    else if (a.rfind("--buffers=", 0) == 0) buffers = std::stoul(a.substr(10));
    else if (a.rfind("--dump=", 0) == 0) dump = a.substr(7);
    else if (a == "--probe") probe = true;
    else {
      std::fprintf(stderr, "usage: trazan_latency [--input=NAME] [--rate=N] [--buffers=N] [--dump=FILE] [--probe]\n");
      return 2;
    }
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
  WaveInLayer waveIn(&wakeEventPump, std::make_unique<TimingBackend>(std::move(backend)));

  static Trazan t;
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
  watched.store(&t.capture.waveHeader, std::memory_order_release);
  runStopClick(t);

  const std::size_t warmUp = 20;
  latencies.reserve(buffers + warmUp + 1);
  completions.reserve(buffers + warmUp + 1);
  const auto t0 = Clock::now();
  while (latencies.size() < buffers + warmUp) mainLoopPass(t);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

  if (!dump.empty()) {
    if (FILE* out = std::fopen(dump.c_str(), "w")) {
      for (std::size_t i = warmUp; i < latencies.size(); ++i)
        std::fprintf(out, "%lld %lld\n", static_cast<long long>(completions[i] - completions[warmUp]),
                     static_cast<long long>(latencies[i]));
      std::fclose(out);
    }
  }
  std::vector<int64_t> l(latencies.begin() + warmUp, latencies.end());
  std::sort(l.begin(), l.end());
  std::printf("input %s, %d samples per second, %zu buffers in %.2f s\n", input.c_str(), rate, l.size(), seconds);
  std::printf("median %.1f us\np99 %.1f us\nworst %.1f us\n", microseconds(l[l.size() / 2]),
              microseconds(l[l.size() * 99 / 100]), microseconds(l.back()));
  std::fflush(stdout);
  closeCapture(t.capture);
  std::_Exit(0);
}
