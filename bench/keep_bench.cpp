// SPDX-License-Identifier: GPL-3.0-or-later
// Saving what the screen shows: the picture of the main window zoomed three times (a
// maximised window on a 1920 x 1080 screen) written as PNG, SVG and CSV, from the key
// to the file renamed into place, on Qt's offscreen platform.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "app/app_state.h"
#include "app/save_screen.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/widget_defaults.h"
#include "scope/draw.h"
#include "scope/measure.h"

namespace {

// The demo input's two tones at 10000 samples per second, both channels on, drawn.
Trazan& window(double zoom) {
  static Trazan* t = [] {
    auto* s = new Trazan(nullptr);  // nothing read from the stream
    F1& f = s->f1;
    layOutForStartUp(f);
    f.showModeless();
    doEvents();
    return s;
  }();
  t->f1.setZoom(zoom);
  doEvents();
  Trazan& s = *t;
  setChannelDefaults(s.channelA);
  setChannelDefaults(s.channelB);
  for (int i = 0; i < sampleCount; ++i) {
    s.capture.samplesA[i] = static_cast<int16_t>(std::nearbyint(16384 * std::sin(2 * std::numbers::pi * 440 * i / 1e4)));
    s.capture.samplesB[i] = static_cast<int16_t>(std::nearbyint(9830 * std::sin(2 * std::numbers::pi * 660 * i / 1e4)));
  }
  s.capture.captureParams.sampleRate = 10000;
  keepShownPass(s.shown, s.capture, s.channelA, s.channelB, {true, true}, false);
  processSamples({true, true}, s.capture.samplesA, s.capture.samplesB, s.channelA, s.channelB);
  drawScreen(*s.f1.ecran, s.channelA.triggerPos, s.channelB.triggerPos, false, {true, true}, s.capture.samplesA,
             s.capture.samplesB, s.channelA, s.channelB);
  s.f1.ecran->repaint();
  return s;
}

void save(benchmark::State& state, const char* extension, double zoom) {
  // The window is prepared outside the timed loop, which covers only making the file's bytes and
  // putting them in place.
  Trazan& t = window(zoom);
  // The process number keeps two runs at the same time from writing to the same file.
  const std::string path = "/tmp/trazan-keep-bench-" + std::to_string(::getpid()) + "." + extension;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string why;
    const std::optional<std::string> file = screenFile(t, path, why);
    if (!file || !replaceFile(path, *file).empty()) state.SkipWithError("not saved");
    bytes = file ? file->size() : 0;
  }
  // The label gives the size of the screen's image for each format, along with the bytes of the
  // last file made.
  const QImage& image = t.f1.ecran->image();
  state.SetLabel(std::to_string(image.width()) + "x" + std::to_string(image.height()) + " px, " +
                 std::to_string(bytes) + " bytes");
  std::remove(path.c_str());
}

void BM_savePng_zoom3(benchmark::State& s) { save(s, "png", 3); }
void BM_saveSvg_zoom3(benchmark::State& s) { save(s, "svg", 3); }
// The CSV holds samples and no pixels, so it is measured without zoom.
void BM_saveCsv(benchmark::State& s) { save(s, "csv", 1); }
BENCHMARK(BM_savePng_zoom3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveSvg_zoom3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveCsv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument, 0, keeps a platform already set in the environment. This must precede the
  // QApplication, which reads the variable as it is constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  // Called before the benchmarks run, since the first of them creates the window.
  initWidgetDefaults();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
