// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/power_spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Turns one channel's samples into bin powers: compute checks the sizes, calls prepare, writes the
// windowed samples into the transform's input, runs it and scales the squared magnitudes. Windows
// are kept per kind and size; references to them survive later insertions because map nodes do not
// move.
const std::vector<float>& PowerSpectrum::window(WindowKind kind, int n) {
  auto& w = windows_[{kind, n}];
  if (w.empty()) w = windowCoefficients(kind, n);
  return w;
}

void PowerSpectrum::prepare(int n, WindowKind kind) {
  window(kind, n);
  if (!fft_.planned(n)) {
    float* in = fft_.in();
    std::fill(in, in + n, 0.0f);
    fft_.transform(n);
  }
}

void PowerSpectrum::compute(std::span<const float> older, std::span<const float> newer, WindowKind kind,
                            std::span<float> power) {
  const int n = static_cast<int>(older.size() + newer.size());
  if (!isSpectrumSize(n) || power.size() != static_cast<std::size_t>(n / 2 + 1))
    throw std::invalid_argument("spectrum size");
  // Must come before the input is filled: a new size makes prepare zero that buffer and run a
  // transform on it.
  prepare(n, kind);
  const float* w = window(kind, n).data();
  float* in = fft_.in();
  const std::size_t split = older.size();
  for (std::size_t i = 0; i < split; ++i) in[i] = older[i] * w[i];
  for (std::size_t i = 0; i < newer.size(); ++i) in[split + i] = newer[i] * w[split + i];
  fft_.transform(n);
  // A sine of amplitude 1 on a bin's centre gives |X| = sum(w) / 2 = a0 n / 2 there.
  const double half = cosineTerms(kind)[0] * n / 2;
  const float scale = static_cast<float>(1.0 / (half * half));
  const std::complex<float>* x = fft_.out();
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]) * scale;
}

// The floor meets the formula at 1e-30, which is -300 dB; zero and NaN fail the comparison and
// land there too.
float powerDb(float power) { return power > 1e-30f ? 10 * std::log10(power) : -300.0f; }
