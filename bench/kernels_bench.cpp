// SPDX-License-Identifier: GPL-3.0-or-later
// The per-pass kernels: processing one buffer, and drawing one picture on the real
// drawing area of the main window (Qt's offscreen platform), at the designed size and
// zoomed three times (a maximised window on a 1920 x 1080 screen). Run with --dpr=2
// for a screen of device pixel ratio 2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "app/app_state.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/widget_defaults.h"
#include "scope/draw.h"
#include "scope/measure.h"

namespace {

// The demo input's two tones at 10000 samples per second: 440 Hz at half scale on the
// left, 660 Hz at three tenths on the right; from frame `from` of the stream.
struct Buffer {
  Samples a, b;
  explicit Buffer(int from = 0) {
    for (int i = 0; i < sampleCount; ++i) {
      const double n = from + i;
      a[i] = static_cast<int16_t>(std::nearbyint(16384 * std::sin(2 * std::numbers::pi * 440 * n / 10000.0)));
      b[i] = static_cast<int16_t>(
          std::nearbyint(9830 * std::sin(2 * std::numbers::pi * 660 * n / 10000.0 + std::numbers::pi / 4)));
    }
  }
};

struct Channels {
  ChannelSettings a{}, b{};
  Channels() {
    setChannelDefaults(a);
    setChannelDefaults(b);
  }
};

// What a running pass does after the capture: measure and scale, both channels on.
void BM_processSamples(benchmark::State& state) {
  const Buffer raw;
  Channels c;
  Samples a, b;
  for (auto _ : state) {
    // The capture's copy into the channel arrays; the scaling works in place.
    std::memcpy(a, raw.a, sizeof a);
    std::memcpy(b, raw.b, sizeof b);
    benchmark::ClobberMemory();
    processSamples({true, true}, a, b, c.a, c.b);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_processSamples);

// The main window laid out as at start-up, shown, on the offscreen platform.
Trazan& window() {
  static Trazan* t = [] {
    auto* s = new Trazan(nullptr);  // nothing read from the stream
    F1& f = s->f1;
    layOutForStartUp(f);
    f.showModeless();
    doEvents();
    return s;
  }();
  return *t;
}

// A processed buffer, ready to draw.
struct Picture {
  Samples a, b;
  Channels c;
  explicit Picture(int from = 0) {
    const Buffer raw(from);
    std::memcpy(a, raw.a, sizeof a);
    std::memcpy(b, raw.b, sizeof b);
    processSamples({true, true}, a, b, c.a, c.b);
  }
};

enum class Until { listed, pixels, repainted };

// One picture, up to: its lines listed (what a pass costs when the picture is not shown
// before the next one), its pixels in the retained image, or the window repainted.
// changing: every picture's traces differ from the last's (two buffers in turn, a
// stream's frames apart), as they do while the instrument runs.
void drawPicture(benchmark::State& state, bool xy, Until until, double zoom = 1, bool changing = false) {
  Trazan& t = window();
  DrawingArea& ecran = *t.f1.ecran;
  t.f1.setZoom(zoom);
  doEvents();
  const Picture pictures[2] = {Picture(0), Picture(changing ? 37 : 0)};
  state.SetLabel(std::to_string(ecran.image().width()) + "x" + std::to_string(ecran.image().height()) +
                 " px, ratio " + std::to_string(ecran.devicePixelRatioF()).substr(0, 4));
  unsigned n = 0;
  for (auto _ : state) {
    const Picture& p = pictures[n++ % 2];
    drawScreen(ecran, p.c.a.triggerPos, p.c.b.triggerPos, xy, {true, true}, p.a, p.b, p.c.a, p.c.b);
    if (until == Until::pixels) benchmark::DoNotOptimize(ecran.image().constBits());
    // The window's repaint, done now rather than at the next refresh.
    if (until == Until::repainted) ecran.repaint();
  }
  ecran.repaint();
  t.f1.setZoom(1);
  doEvents();
}

void BM_drawScreen_time_listed(benchmark::State& s) { drawPicture(s, false, Until::listed); }
void BM_drawScreen_time(benchmark::State& s) { drawPicture(s, false, Until::pixels); }
void BM_drawScreen_xy(benchmark::State& s) { drawPicture(s, true, Until::pixels); }
void BM_drawScreen_time_repaint(benchmark::State& s) { drawPicture(s, false, Until::repainted); }
void BM_drawScreen_time_new_repaint(benchmark::State& s) { drawPicture(s, false, Until::repainted, 1, true); }
void BM_drawScreen_xy_repaint(benchmark::State& s) { drawPicture(s, true, Until::repainted); }
void BM_drawScreen_time_zoom3(benchmark::State& s) { drawPicture(s, false, Until::pixels, 3); }
void BM_drawScreen_xy_zoom3(benchmark::State& s) { drawPicture(s, true, Until::pixels, 3); }
void BM_drawScreen_time_zoom3_repaint(benchmark::State& s) { drawPicture(s, false, Until::repainted, 3); }
BENCHMARK(BM_drawScreen_time_listed);
BENCHMARK(BM_drawScreen_time);
BENCHMARK(BM_drawScreen_xy);
BENCHMARK(BM_drawScreen_time_repaint);
BENCHMARK(BM_drawScreen_time_new_repaint);
BENCHMARK(BM_drawScreen_xy_repaint);
BENCHMARK(BM_drawScreen_time_zoom3);
BENCHMARK(BM_drawScreen_xy_zoom3);
BENCHMARK(BM_drawScreen_time_zoom3_repaint);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dpr=", 6) == 0) {
      setenv("QT_SCALE_FACTOR", argv[i] + 6, 1);
      argv[i--] = argv[--argc];
    }
  }
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  initWidgetDefaults();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
