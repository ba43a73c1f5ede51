// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spectrum_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Maps frequencies to pixels and back, and lays out labelled grid lines for a spectrum's frequency
// and level axes. The axis builders fix the range first; the grid functions then place each line
// through the axis's own mapping, so the lines follow the chosen scale. The two conversions here
// are inverses and must change together. The logarithmic branches need a lowest frequency above
// zero.
double FrequencyAxis::x(double f) const {
  if (scale == FrequencyScale::logarithmic)
    return std::log(f / lowest) / std::log(highest / lowest) * width;
  return (f - lowest) / (highest - lowest) * width;
}

double FrequencyAxis::frequency(double xx) const {
  if (scale == FrequencyScale::logarithmic) return lowest * std::pow(highest / lowest, xx / width);
  return lowest + xx / width * (highest - lowest);
}

FrequencyAxis frequencyAxis(FrequencyScale scale, double rate, int size, double width) {
  // Starting at one bin's width rather than 0 Hz keeps the logarithms finite: 48000 frames per
  // second over 4096 gives about 11.7 to 24000 Hz.
  return {scale, rate / size, rate / 2, width};
}

double dbvOfFullScale(double fullScaleVolts) { return 20 * std::log10(fullScaleVolts / std::sqrt(2.0)); }

LevelAxis levelAxis(LevelUnit unit, double largestFullScale, double height) {
  double top = 0;
  // Rounded up to a whole ten so the grid falls on round levels: 8 V full scale is about 15.05
  // dBV, so the top is 20.
  if (unit == LevelUnit::dBV) top = std::ceil(dbvOfFullScale(largestFullScale) / 10) * 10;
  return {top, top - levelSpan, height};
}

namespace {
std::string number(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", v);
  return s;
}

std::string hertzLabel(double f) { return f >= 1000 ? number(f / 1000) + "k" : number(f); }
}  // namespace

std::vector<GridLine> frequencyGrid(const FrequencyAxis& axis) {
  std::vector<GridLine> lines;
  if (axis.scale == FrequencyScale::logarithmic) {
    // Every 1 to 9 of each decade, labelled at 1, 2 and 5 while they have room.
    const double pixelsPerDecade = axis.width / std::log10(axis.highest / axis.lowest);
    // Starts at the power of ten at or below the lowest frequency, so the first multiples can fall
    // off the axis: from 11.7 Hz, 10 is skipped and 20 is drawn.
    for (double decade = std::pow(10, std::floor(std::log10(axis.lowest))); decade <= axis.highest; decade *= 10)
      for (int m = 1; m <= 9; ++m) {
        const double f = m * decade;
        if (f < axis.lowest || f > axis.highest) continue;
        const bool labelled = m == 1 || ((m == 2 || m == 5) && pixelsPerDecade > 150);
        lines.push_back({axis.x(f), labelled ? hertzLabel(f) : ""});
      }
    return lines;
  }
  // 1, 2 or 5 times a power of ten, for lines some 80 pixels or more apart.
  const double span = axis.highest - axis.lowest;
  const double wanted = span * 80 / std::max(axis.width, 1.0);
  double step = std::pow(10, std::floor(std::log10(wanted)));
  // A span of 24000 Hz over 800 pixels wants 2400: the step starts at 1000, 2000 is too small,
  // 5000 is taken.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * step >= wanted) {
      step *= m;
      break;
    }
  for (double f = std::ceil(axis.lowest / step) * step; f <= axis.highest; f += step)
    lines.push_back({axis.x(f), hertzLabel(f)});
  return lines;
}

std::vector<GridLine> levelGrid(const LevelAxis& axis) {
  std::vector<GridLine> lines;
  const double step = axis.height / (axis.top - axis.bottom) * 10 >= 14 ? 10 : 20;
  // The small tolerance keeps a line that falls on the bottom edge despite rounding.
  for (double db = axis.top; db >= axis.bottom - 1e-9; db -= step) lines.push_back({axis.y(db), number(db)});
  return lines;
}

std::string hertzText(double hertz, double resolution) {
  // Enough decimals to show the resolution, up to two: 0.5 Hz gives one, 10 Hz none. The lower
  // bound keeps the logarithm finite at zero.
  const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(std::max(resolution, 1e-9)))), 0, 2);
  char s[48];
  std::snprintf(s, sizeof s, "%.*f Hz", decimals, hertz);
  return s;
}
