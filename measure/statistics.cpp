// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/statistics.h"

#include <algorithm>
#include <cmath>

// Folds each picture's valid figures into running statistics per channel and measure, keeping no
// past values.
void RunningStatistics::add(double x) {
  ++count;
  last = x;
  lowest = count == 1 ? x : std::min(lowest, x);
  highest = count == 1 ? x : std::max(highest, x);
  const double before = x - mean;
  mean += before / static_cast<double>(count);
  // Needs the distance from both the old and the new mean: 2 then 4 adds 2 * 1 = 2.
  squares += before * (x - mean);
}

double RunningStatistics::deviation() const {
  return count == 0 ? 0 : std::sqrt(std::max(0.0, squares) / static_cast<double>(count));
}

void PictureStatistics::add(const MeasureSet& s) {
  ++pictures;
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < static_cast<std::size_t>(measureCount); ++m)
      if (s.channel[c][m].ok()) channel[c][m].add(s.channel[c][m].value);
}
