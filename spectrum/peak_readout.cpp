// SPDX-License-Identifier: GPL-3.0-or-later
// A tone between bins k and k + 1 shows in the bins around it as the window's own
// response, shifted: the three bins round the highest tell how far off the centre it
// lies, the window's response there how much of its level the bin shows.
#include "spectrum/peak_readout.h"

#include <algorithm>
#include <cmath>

namespace {
bool isLocalMaximum(std::span<const float> p, std::size_t k) { return p[k] > p[k - 1] && p[k] >= p[k + 1]; }

// What the rounding of 16-bit samples alone puts in a bin, on average: white noise of
// a twelfth of a step squared, seen through the window's noise bandwidth, in the
// spectrum's units (a full-scale sine on a bin reads 1). A maximum less than 20 dB
// above it is noise whatever the input (a silent or DC-only one shows only arithmetic's
// own rounding there): no tone.
bool standsOutOfNoise(float power, const SpectrumShape& shape) {
  constexpr double step = 1.0 / 32768;
  const double floor = 4 * (step * step / 12) * noiseBandwidth(shape.window) / shape.size;
  return power >= 100 * floor;
}

// (m+ - m-) / m0 for a tone offset bins from the centre.
double neighbourSlope(WindowKind kind, int n, double offset) {
  return (windowResponse(kind, n, 1 - offset) - windowResponse(kind, n, 1 + offset)) / windowResponse(kind, n, offset);
}
}  // namespace

Peak tonePeak(std::span<const float> power, const SpectrumShape& shape, int k) {
  const auto at = [&](int i) { return std::sqrt(static_cast<double>(power[static_cast<std::size_t>(i)])); };
  const double m0 = at(k);
  double offset = 0;
  if (m0 > 0 && k >= 1 && static_cast<std::size_t>(k) + 1 < power.size()) {
    const double slope = (at(k + 1) - at(k - 1)) / m0;
    // The slope rises with the offset across a bin's half-widths: bisect for it.
    double lo = -0.5, hi = 0.5;
    if (slope <= neighbourSlope(shape.window, shape.size, lo)) {
      offset = lo;
    } else if (slope >= neighbourSlope(shape.window, shape.size, hi)) {
      offset = hi;
    } else {
      for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        (neighbourSlope(shape.window, shape.size, mid) < slope ? lo : hi) = mid;
      }
      offset = (lo + hi) / 2;
    }
  }
  return {(k + offset) * shape.binWidth(), m0 / windowResponse(shape.window, shape.size, offset)};
}

std::optional<Peak> highestPeak(std::span<const float> power, const SpectrumShape& shape) {
  std::size_t best = 0;
  for (std::size_t k = 1; k + 1 < power.size(); ++k)
    if (isLocalMaximum(power, k) && (best == 0 || power[k] > power[best])) best = k;
  if (best == 0 || !standsOutOfNoise(power[best], shape)) return std::nullopt;
  return tonePeak(power, shape, static_cast<int>(best));
}

std::optional<Peak> peakNear(std::span<const float> power, const SpectrumShape& shape, double frequency, int reach) {
  const long centre = std::lround(frequency / shape.binWidth());
  const long last = static_cast<long>(power.size()) - 2;
  std::size_t best = 0;
  for (long k = std::max(1L, centre - reach); k <= std::min(last, centre + reach); ++k) {
    const auto u = static_cast<std::size_t>(k);
    if (isLocalMaximum(power, u) && (best == 0 || power[u] > power[best])) best = u;
  }
  if (best == 0 || !standsOutOfNoise(power[best], shape)) return std::nullopt;
  return tonePeak(power, shape, static_cast<int>(best));
}

std::optional<double> harmonicDistortion(std::span<const float> power, const SpectrumShape& shape,
                                         const Peak& fundamental) {
  if (fundamental.amplitude <= 0) return std::nullopt;
  double sum = 0;
  bool any = false;
  for (int h = 2; h <= 5; ++h) {
    const double f = h * fundamental.frequency;
    if (f >= shape.rate / 2 - 2 * shape.binWidth()) break;
    any = true;
    // A harmonic stands where h times the fundamental does, within the error on it.
    if (auto p = peakNear(power, shape, f, 1 + h / 2)) sum += p->amplitude * p->amplitude;
  }
  if (!any) return std::nullopt;
  return std::sqrt(sum) / fundamental.amplitude;
}
