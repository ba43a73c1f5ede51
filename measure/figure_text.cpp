// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/figure_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns a measured value into text with its unit, the unit deciding the format. Hertz, percent,
// degrees and decibels get their own decimals in figureText. Other units go through prefixed,
// which tries scales from kilo down to nano and keeps the first that fits.
std::string printed(const char* format, double v, std::string_view unit) {
  char s[64];
  std::snprintf(s, sizeof s, format, v);
  return std::string(s) + " " + std::string(unit);
}

// Four significant digits, the prefix that leaves one to three before the point.
std::string prefixed(double v, std::string_view unit) {
  struct Prefix {
    double scale;
    const char* name;
  };
  static constexpr Prefix prefixes[] = {{1e3, "k"}, {1, ""}, {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}};
  if (v == 0 || !std::isfinite(v)) return printed("%.3f", v, unit);
  for (const Prefix& p : prefixes) {
    // Rounded to four digits first: 999.96 mV is 1.000 V.
    char e[32];
    std::snprintf(e, sizeof e, "%.3e", v / p.scale);
    const double r = std::strtod(e, nullptr);
    // Nano takes whatever is smaller still, as kilo below takes whatever is larger: 2.5e6 V gives
    // "2500 kV".
    if (std::abs(r) < 1 && p.scale != 1e-9) continue;
    if (std::abs(r) >= 1000 && p.scale != 1e3) continue;
    // 295.2 has floor(log10) 2, so one decimal; 1 has 0, so three.
    const int decimals = std::max(0, 3 - static_cast<int>(std::floor(std::log10(std::abs(r)))));
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", decimals, r);
    return std::string(s) + " " + p.name + std::string(unit);
  }
  return printed("%.3g", v, unit);
}

}  // namespace

std::string figureText(double v, std::string_view unit) {
  if (unit == "Hz") {
    const double a = std::abs(v);
    // Under 1 Hz, zero included, digits stays 0: four decimals, and no logarithm of zero.
    const int digits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) : 0;
    char s[64];
    std::snprintf(s, sizeof s, "%.*f Hz", std::max(0, 4 - digits), v);
    return s;
  }
  if (unit == "%" || unit == "°") return printed("%.1f", v, unit);
  if (unit == "dB") return printed("%.2f", v, unit);
  return prefixed(v, unit);
}
