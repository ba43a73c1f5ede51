// SPDX-License-Identifier: GPL-3.0-or-later
// What one spectrum costs: a channel's transform at each size (window, FFTW, power),
// reading its peak and harmonics, and drawing two channels' traces over the grid at the
// spectrum window's opening size (Qt's offscreen platform), on a 16-bit tone, whose
// quantisation noise makes a floor as jagged as a card's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "dialogs/spectre_picture.h"
#include "platform/widgets/widget_defaults.h"
#include "spectrum/peak_readout.h"
#include "spectrum/power_spectrum.h"

namespace {

std::vector<float> tone(int n) {
  std::vector<float> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] =
        static_cast<float>(std::nearbyint(16384 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)) / 32768);
  return s;
}

// The first spectrum at a size: the plan measured by FFTW, once per size and process
// (first, before the other benchmarks have taught FFTW these sizes).
void BM_planFirstUse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    PowerSpectrum spectrum;
    spectrum.prepare(n, WindowKind::hann);
  }
}
BENCHMARK(BM_planFirstUse)->Arg(16384)->Arg(65536)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_powerSpectrum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto samples = tone(n);
  std::vector<float> power(static_cast<std::size_t>(n / 2 + 1));
  PowerSpectrum spectrum;
  spectrum.prepare(n, WindowKind::hann);
  for (auto _ : state) {
    spectrum.compute({samples.data(), samples.size() / 2}, {samples.data() + samples.size() / 2, samples.size() / 2},
                     WindowKind::hann, power);
    benchmark::DoNotOptimize(power.data());
  }
}
BENCHMARK(BM_powerSpectrum)->RangeMultiplier(2)->Range(1024, 65536);

void BM_readPeakAndDistortion(benchmark::State& state) {
  const int n = 16384;
  const auto samples = tone(n);
  std::vector<float> power(n / 2 + 1);
  PowerSpectrum spectrum;
  spectrum.compute({samples.data(), samples.size()}, {}, WindowKind::hann, power);
  const SpectrumShape shape{44100, n, WindowKind::hann};
  for (auto _ : state) {
    const auto peak = highestPeak(power, shape);
    benchmark::DoNotOptimize(harmonicDistortion(power, shape, *peak));
  }
}
BENCHMARK(BM_readPeakAndDistortion);

void BM_drawTraces(benchmark::State& state) {
  const int n = 16384;
  const auto samples = tone(n);
  SpectrumFrame frame;
  frame.shape = {44100, n, WindowKind::hann};
  PowerSpectrum spectrum;
  for (auto& c : frame.channels) {
    c.present = true;
    c.power.resize(n / 2 + 1);
    spectrum.compute({samples.data(), samples.size()}, {}, WindowKind::hann, c.power);
  }
  SpectrePicture p;
  p.frame = &frame;
  p.scale = state.range(0) ? FrequencyScale::logarithmic : FrequencyScale::linear;
  const QSize size(700, 400);
  QImage whole(size, QImage::Format_RGB32);
  {
    QPainter g(&whole);
    drawSpectreGrid(g, size, p);
  }
  // As the window does: the grid's area copied, the traces written over it.
  const QImage grid = whole.copy(spectrumArea(size, 1).toAlignedRect());
  QImage image = grid.copy();
  SpectreTraces traces;
  for (auto _ : state) {
    std::memcpy(image.bits(), grid.constBits(), static_cast<std::size_t>(grid.sizeInBytes()));
    traces.rasterise(image, size, p);
  }
  state.SetLabel(state.range(0) ? "logarithmic" : "linear");
}
BENCHMARK(BM_drawTraces)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  initWidgetDefaults();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
