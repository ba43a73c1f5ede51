// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statistics of each figure over the pictures since the last reset: last, lowest,
// highest, mean, standard deviation and count. The mean and deviation by Welford's
// running method, so that a long run of close values loses no digits to a sum of
// squares. The deviation is the population's (as numpy.std gives it): 0 for one value.
#include <array>
#include <cstdint>

#include "measure/measurements.h"

struct RunningStatistics {
  uint64_t count = 0;
  double last = 0, lowest = 0, highest = 0, mean = 0;
  double squares = 0;  // sum of squared differences from the running mean

  void add(double x);
  double deviation() const;
};

// Per figure of a picture: a picture whose figure is missing ("—") adds nothing to it.
struct PictureStatistics {
  std::array<std::array<RunningStatistics, measureCount>, 2> channel{};
  uint64_t pictures = 0;  // pictures added since the reset

  void add(const MeasureSet& s);
  const RunningStatistics& of(Measure m, int c) const {
    return channel[static_cast<std::size_t>(c)][static_cast<std::size_t>(m)];
  }
};
