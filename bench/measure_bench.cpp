// SPDX-License-Identifier: GPL-3.0-or-later
// What the Mesures window costs a picture: every figure of both channels and the pair
// over the screen's 81 points, adding them to the statistics, and drawing its picture
// with cursors at its opening size within its scales drawn before (Qt's offscreen platform),
// on 1 kHz tones at 44100/s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  initWidgetDefaults();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
