// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel's power spectrum from its latest samples: windowed, transformed, scaled
// so that a full-scale sine on a bin's centre reads 1 (0 dBFS) there.
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "spectrum/real_fft.h"
#include "spectrum/window_function.h"

class PowerSpectrum {
 public:
  // samples: the n latest, oldest first, as two runs (a ring's end, then its start), in
  // full-scale units (raw / 32768). power: n / 2 + 1 bins.
  void compute(std::span<const float> older, std::span<const float> newer, WindowKind kind,
               std::span<float> power);
  // Makes the plan and the window for n now, so that the first spectrum at that size
  // does not wait for them.
  void prepare(int n, WindowKind kind);

 private:
  const std::vector<float>& window(WindowKind kind, int n);

  RealFft fft_;
  std::map<std::pair<WindowKind, int>, std::vector<float>> windows_;
};

// 10 log10 of a power, with silence at a floor rather than minus infinity.
float powerDb(float power);
