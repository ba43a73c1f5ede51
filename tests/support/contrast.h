// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contrast of two colours as accessibility guidelines measure it (WCAG 2): from 1
// (the same) to 21 (black on white); texts want 4.5, a focus indicator 3.
#include <QColor>
#include <algorithm>
#include <cmath>

inline double relativeLuminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrastRatio(QRgb a, QRgb b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
