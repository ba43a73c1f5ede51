// SPDX-License-Identifier: GPL-3.0-or-later
// What the Mesures window costs a picture: every figure of both channels and the pair
// over the screen's 81 points, adding them to the statistics, and drawing its picture
// with cursors at its opening size within its scales drawn before (Qt's offscreen platform),
// on 1 kHz tones at 44100/s; and what writing its table and readouts of a newer picture
// costs, painted as the window paints them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <vector>

#include "dialogs/mesures.h"
#include "dialogs/mesures_picture.h"
#include "measure/measurements.h"
#include "measure/statistics.h"
#include "platform/widgets/widget_defaults.h"

namespace {

std::vector<int16_t> tone(double amplitude, double lag) {
  std::vector<int16_t> s(81);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 44100 - lag)));
  return s;
}

void BM_measureTraces(benchmark::State& state) {
  const auto a = tone(16000, 0), b = tone(8000, std::numbers::pi / 2);
  for (auto _ : state) {
    MeasureSet s = measureTraces({a, nominalScale(2)}, {b, nominalScale(2)}, 44100);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_measureTraces);

void BM_statisticsAdd(benchmark::State& state) {
  const auto a = tone(16000, 0), b = tone(8000, std::numbers::pi / 2);
  const MeasureSet s = measureTraces({a, nominalScale(2)}, {b, nominalScale(2)}, 44100);
  PictureStatistics stats;
  for (auto _ : state) {
    stats.add(s);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_statisticsAdd);

void BM_drawMesures(benchmark::State& state) {
  MesuresPicture p;
  p.traces[0] = {tone(16000, 0), nominalScale(2), 1, 0};
  p.traces[1] = {tone(8000, std::numbers::pi / 2), nominalScale(2), 1, 0};
  p.rate = 44100;
  p.cursors = {true, {20, 60}, {8000, -8000}, 0, -1};
  p.readouts = {"T1 = 453.5 µs   A : 1.234 V   B : -567.8 mV", "T2 = 1.361 ms   A : 1.234 V   B : -567.8 mV",
                "ΔT = 907.0 µs   1/ΔT = 1102.5 Hz   ΔA = 0.000 V   ΔB = 0.000 V",
                "V1 = 1.953 V   V2 = -1.953 V   ΔV = -3.906 V   (voie A)"};
  // As the window paints a new picture: the plot and its readouts, within the scales
  // drawn before.
  QImage image(736, 420, QImage::Format_RGB32);
  {
    QPainter g(&image);
    drawMesuresScales(g, image.size(), p);
  }
  const QImage grid = mesuresGrid(image.size(), p, 1);
  for (auto _ : state) {
    QPainter painter(&image);
    drawMesuresScreen(painter, image.size(), p, &grid);
  }
}
BENCHMARK(BM_drawMesures)->Unit(benchmark::kMicrosecond);

// Two tones that move a little from one picture to the next, as a live signal's do.
class MovingTones final : public MesuresSource {
 public:
  void next() {
    ++picture_;
    const double lag = 0.01 * static_cast<double>(picture_ % 100);
    a_ = tone(16000 + static_cast<double>(picture_ % 7), lag);
    b_ = tone(8000, lag + std::numbers::pi / 2);
    figures_ = measureTraces({a_, nominalScale(2)}, {b_, nominalScale(2)}, 44100);
    statistics_.add(figures_);
  }
  Shown shown() override {
    Shown s;
    s.traces[0] = {a_, nominalScale(2), 1, 0};
    s.traces[1] = {b_, nominalScale(2), 1, 0};
    s.rate = 44100;
    s.picture = picture_;
    s.running = true;
    return s;
  }
  const MeasureSet& figures() override { return figures_; }
  const PictureStatistics& statistics() override { return statistics_; }
  void resetStatistics() override { statistics_ = {}; }
  void setSpan(bool, int, int) override {}
  void setWatched(bool) override {}
  std::string measurementsCsv() override { return {}; }
  std::string inputName() override { return {}; }
  InputCalibration calibration() override { return {}; }
  std::string calibrate(int, const ChannelCalibration&) override { return {}; }
  std::string calibrationFile() override { return {}; }

 private:
  uint64_t picture_ = 0;
  std::vector<int16_t> a_ = tone(16000, 0), b_ = tone(8000, std::numbers::pi / 2);
  MeasureSet figures_;
  PictureStatistics statistics_;
};

// A newer picture in the open window's plot, painted as the window paints it: what it
// does many times a second.
void BM_paintMesuresPlot(benchmark::State& state) {
  MovingTones source;
  Mesures m(nullptr, source);
  m.show();
  QApplication::processEvents();
  for (auto _ : state) {
    source.next();
    MesuresPicture p = m.plot->picture();
    const MesuresSource::Shown s = source.shown();
    p.traces = s.traces;
    m.plot->setPicture(std::move(p));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_paintMesuresPlot)->Unit(benchmark::kMicrosecond);

// A refresh of the open window on a newer picture: its table, readouts and picture
// written, then painted.
void BM_refreshMesures(benchmark::State& state) {
  MovingTones source;
  Mesures m(nullptr, source);
  m.show();
  QApplication::processEvents();
  for (auto _ : state) {
    source.next();
    m.refresh();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_refreshMesures)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  initWidgetDefaults();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
