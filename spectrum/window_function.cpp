// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/window_function.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {
constexpr double hann[] = {0.5, 0.5};
// The flat top in common use for amplitude readings (its scalloping stays under 0.02 dB).
constexpr double flatTop[] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
constexpr double rectangular[] = {1.0};

// sum over n < N of exp(-j 2 pi x n / N).
std::complex<double> dirichlet(double x, int n) {
  const double pi = std::numbers::pi;
  const double s = std::sin(pi * x / n);
  if (std::abs(s) < 1e-300) return {static_cast<double>(n), 0.0};
  return std::polar(std::sin(pi * x) / s, -pi * x * (n - 1) / n);
}
}  // namespace

std::span<const double> cosineTerms(WindowKind kind) {
  switch (kind) {
    case WindowKind::hann: return hann;
    case WindowKind::flatTop: return flatTop;
    case WindowKind::rectangular: break;
  }
  return rectangular;
}

std::vector<float> windowCoefficients(WindowKind kind, int n) {
  const std::span<const double> a = cosineTerms(kind);
  std::vector<float> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
      const double sign = k % 2 == 0 ? 1.0 : -1.0;
      v += sign * a[k] * std::cos(2 * std::numbers::pi * static_cast<double>(k) * i / n);
    }
    w[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return w;
}

double windowResponse(WindowKind kind, int n, double offset) {
  const std::span<const double> a = cosineTerms(kind);
  // Each cosine term is a pair of Dirichlet kernels k bins either side.
  std::complex<double> w = a[0] * dirichlet(offset, n);
  for (std::size_t k = 1; k < a.size(); ++k) {
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    const double kk = static_cast<double>(k);
    w += sign * a[k] / 2 * (dirichlet(offset - kk, n) + dirichlet(offset + kk, n));
  }
  return std::abs(w) / (a[0] * n);
}

double noiseBandwidth(WindowKind kind) {
  // N sum w^2 / (sum w)^2, from the terms: sum w^2 = N (a0^2 + sum a_k^2 / 2).
  const std::span<const double> a = cosineTerms(kind);
  double squares = a[0] * a[0];
  for (std::size_t k = 1; k < a.size(); ++k) squares += a[k] * a[k] / 2;
  return squares / (a[0] * a[0]);
}
