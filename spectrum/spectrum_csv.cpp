// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spectrum_csv.h"

#include <cstdio>

// Volts enter as an offset added after the logarithm: -20 dBFS on a channel whose full-scale sine
// is 6 dBV gives -14 dBV.
double levelIn(LevelUnit unit, double dbfs, double fullScaleVolts) {
  return unit == LevelUnit::dBV ? dbfs + dbvOfFullScale(fullScaleVolts) : dbfs;
}

std::string spectrumCsv(const SpectrumFrame& frame, LevelUnit unit, const std::array<double, 2>& fullScale) {
  const char* unitName = unit == LevelUnit::dBV ? "dBV" : "dBFS";
  static const char* const names[] = {"Voie A", "Voie B"};
  std::string out = "Fréquence (Hz)";
  for (int c = 0; c < 2; ++c) {
    // The rows below skip the same absent channels and test the same hold flag; both must change
    // together, or the columns no longer match their headings.
    if (!frame.channels[c].present) continue;
    out += std::string(",") + names[c] + " (" + unitName + ")";
    if (frame.hold) out += std::string(",") + names[c] + " crête (" + unitName + ")";
  }
  out += "\r\n";
  const int bins = frame.shape.size / 2;
  char cell[48];
  // Bin 0, the constant component, is left out and the last bin is kept: a size of 1024 gives 512
  // rows, ending at half the rate.
  for (int k = 1; k <= bins; ++k) {
    std::snprintf(cell, sizeof cell, "%.3f", k * frame.shape.binWidth());
    out += cell;
    for (int c = 0; c < 2; ++c) {
      const ChannelSpectrum& ch = frame.channels[c];
      if (!ch.present) continue;
      const auto u = static_cast<std::size_t>(k);
      std::snprintf(cell, sizeof cell, ",%.2f", levelIn(unit, powerDb(ch.power[u]), fullScale[c]));
      out += cell;
      if (frame.hold) {
        std::snprintf(cell, sizeof cell, ",%.2f", levelIn(unit, powerDb(ch.hold[u]), fullScale[c]));
        out += cell;
      }
    }
    out += "\r\n";
  }
  return out;
}
