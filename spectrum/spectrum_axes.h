// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a frequency and a level stand on the spectrum's plot, and back; the grid lines
// and their labels. Frequencies run from the lowest one resolved (one bin) to half the
// rate, linearly or by decades.
#include <string>
#include <vector>

enum class FrequencyScale { linear, logarithmic };
enum class LevelUnit { dBFS, dBV };

struct FrequencyAxis {
  FrequencyScale scale = FrequencyScale::linear;
  double lowest = 1;   // Hz, at x = 0
  double highest = 2;  // Hz, at x = width
  double width = 1;    // pixels

  double x(double frequency) const;
  double frequency(double x) const;
};

// The axis of a spectrum of size frames at rate frames per second.
FrequencyAxis frequencyAxis(FrequencyScale scale, double rate, int size, double width);

struct LevelAxis {
  double top = 0;      // dB at y = 0
  double bottom = -1;  // dB at y = height
  double height = 1;   // pixels

  double y(double db) const { return (top - db) / (top - bottom) * height; }
  double level(double yy) const { return top - yy / height * (top - bottom); }
};

// dBFS from 0 down to the floor of a 16-bit card at the largest size; dBV the same span
// moved by what full scale is in volts on the channel whose full scale is largest.
inline constexpr double levelSpan = 160;
LevelAxis levelAxis(LevelUnit unit, double largestFullScale, double height);

// dBV of a sine at 0 dBFS on a channel whose full scale is that many volts: dBV counts
// volts RMS.
double dbvOfFullScale(double fullScaleVolts);

struct GridLine {
  double at;          // pixels along the axis
  std::string label;  // empty for a line without one
};
std::vector<GridLine> frequencyGrid(const FrequencyAxis& axis);
std::vector<GridLine> levelGrid(const LevelAxis& axis);

// "997.30 Hz": hertz with as many decimals as a step of resolution Hz needs, 0 to 2.
std::string hertzText(double hertz, double resolution);
