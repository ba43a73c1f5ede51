// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/measurements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr MeasureRow rows[] = {
    {Measure::frequency, "freq", "Fréquence", "frequency", "Hz", false},
    {Measure::period, "period", "Période", "period", "s", false},
    {Measure::rms, "rms", "Efficace", "RMS", "V", false},
    {Measure::acRms, "acrms", "Efficace alternatif", "AC RMS (less the mean)", "V", false},
    {Measure::mean, "mean", "Moyenne", "mean", "V", false},
    {Measure::peakToPeak, "pp", "Crête à crête", "peak-to-peak", "V", false},
    {Measure::maximum, "max", "Maximum", "maximum", "V", false},
    {Measure::minimum, "min", "Minimum", "minimum", "V", false},
    {Measure::duty, "duty", "Rapport cyclique", "duty cycle", "%", false},
    {Measure::rise, "rise", "Montée 10-90 %", "rise time, 10 to 90 %", "s", false},
    {Measure::fall, "fall", "Descente 90-10 %", "fall time, 90 to 10 %", "s", false},
    {Measure::phase, "phase", "Phase B/A", "phase of B against A (positive: B lags)", "°", true},
    {Measure::gain, "gain", "Gain B/A", "gain of B over A", "dB", true},
};
static_assert(std::size(rows) == measureCount);

// Crossings kept for the phase; the first and last are kept whatever their number.
constexpr int keptCrossings = 256;

struct Crossings {
  std::array<double, keptCrossings> at{};
  int count = 0;
  double first = 0, last = 0;

  void add(double t) {
    if (count < keptCrossings) at[static_cast<std::size_t>(count)] = t;
    if (count == 0) first = t;
    last = t;
    ++count;
  }
  int periods() const { return count >= 2 ? count - 1 : 0; }
  std::span<const double> kept() const { return {at.data(), static_cast<std::size_t>(std::min(count, keptCrossings))}; }
};

// One channel in raw units and sample positions.
struct Wave {
  std::span<const int16_t> x;
  int16_t lowest = 0, highest = 0;
  double mid = 0;
  Crossings rising, falling;
  // The whole periods (or the whole span), as sample positions.
  double from = 0, to = 0;
  bool periodic = false;
  double period = 0;  // samples
  double mean = 0, meanSquare = 0;
  double highTime = 0;  // samples above the middle level within [from, to]
  double rise = 0, fall = 0;
  int rises = 0, falls = 0;
};

double at(std::span<const int16_t> x, std::size_t k) { return static_cast<double>(x[k]); }

// Where the line from sample j to j + 1 meets level.
double meet(std::span<const int16_t> x, std::size_t j, double level) {
  const double a = at(x, j), b = at(x, j + 1);
  return static_cast<double>(j) + (level - a) / (b - a);
}

void findCrossings(Wave& w) {
  const std::span<const int16_t> x = w.x;
  const double span = static_cast<double>(w.highest) - w.lowest;
  if (span <= 0) return;
  const double low = w.lowest + 0.4 * span, high = w.lowest + 0.6 * span;
  int state = 0;  // -1 below low, 1 above high, 0 not yet either
  std::size_t lastLow = 0, lastHigh = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double v = at(x, i);
    if (v <= low) {
      if (state == 1) {
        // The last time it went down through the middle since it was last high.
        for (std::size_t j = i; j-- > lastHigh;)
          if (at(x, j) > w.mid && at(x, j + 1) <= w.mid) {
            w.falling.add(meet(x, j, w.mid));
            break;
          }
      }
      state = -1;
      lastLow = i;
    } else if (v >= high) {
      if (state == -1) {
        for (std::size_t j = i; j-- > lastLow;)
          if (at(x, j) < w.mid && at(x, j + 1) >= w.mid) {
            w.rising.add(meet(x, j, w.mid));
            break;
          }
      }
      state = 1;
      lastHigh = i;
    }
  }
}

// Each sample stands for the time from half a sample before it to half a sample after:
// over whole periods this is exact for a tone sampled a whole number of times a period,
// and over the whole span it is the plain average of the samples.
void integrate(Wave& w) {
  double sum = 0, squares = 0;
  for (std::size_t k = 0; k < w.x.size(); ++k) {
    const double centre = static_cast<double>(k);
    const double weight = std::min(w.to, centre + 0.5) - std::max(w.from, centre - 0.5);
    if (weight <= 0) continue;
    const double v = at(w.x, k);
    sum += weight * v;
    squares += weight * v * v;
  }
  const double length = w.to - w.from;
  w.mean = sum / length;
  w.meanSquare = squares / length;
}

// Time above the middle level within [from, to]: from each rising crossing to the
// falling one after it (from the start of the span when a falling one comes first).
void highTime(Wave& w) {
  const std::span<const double> up = w.rising.kept(), down = w.falling.kept();
  std::size_t u = 0, d = 0;
  bool above = !down.empty() && (up.empty() || down.front() < up.front());
  double since = w.from;
  double total = 0;
  while (u < up.size() || d < down.size()) {
    const bool rising = d >= down.size() || (u < up.size() && up[u] < down[d]);
    const double t = rising ? up[u++] : down[d++];
    if (rising) {
      since = t;
      above = true;
    } else if (above) {
      total += std::max(0.0, std::min(t, w.to) - std::max(since, w.from));
      above = false;
    }
  }
  if (above) total += std::max(0.0, w.to - std::max(since, w.from));
  w.highTime = total;
}

// 10 % to 90 % of the span on each edge, searched no further than the crossings on
// either side of it, so that each edge is measured on itself.
void edges(Wave& w) {
  const std::span<const int16_t> x = w.x;
  const double span = static_cast<double>(w.highest) - w.lowest;
  const double l10 = w.lowest + 0.1 * span, l90 = w.lowest + 0.9 * span;
  const auto bound = [](std::span<const double> others, double t, bool before) {
    double b = before ? -1 : 1e300;
    for (double o : others)
      if (before ? (o < t && o > b) : (o > t && o < b)) b = o;
    return b;
  };
  const auto edge = [&](double t, bool up, std::span<const double> others) -> double {
    const double lower = bound(others, t, true), upper = bound(others, t, false);
    const std::size_t j = static_cast<std::size_t>(t);
    const double start = up ? l10 : l90, end = up ? l90 : l10;
    const auto passes = [&](std::size_t k, double level) {
      return up ? at(x, k) < level && at(x, k + 1) >= level : at(x, k) > level && at(x, k + 1) <= level;
    };
    double from = -1, to = -1;
    for (std::size_t k = std::min(j, x.size() - 2) + 1; k-- > 0 && static_cast<double>(k + 1) > lower;)
      if (passes(k, start)) {
        from = meet(x, k, start);
        break;
      }
    for (std::size_t k = j; k + 1 < x.size() && static_cast<double>(k) < upper; ++k)
      if (passes(k, end)) {
        to = meet(x, k, end);
        break;
      }
    return from >= 0 && to >= from && from > lower && to < upper ? to - from : -1;
  };
  for (double t : w.rising.kept())
    if (const double r = edge(t, true, w.falling.kept()); r >= 0) {
      w.rise += r;
      ++w.rises;
    }
  for (double t : w.falling.kept())
    if (const double f = edge(t, false, w.rising.kept()); f >= 0) {
      w.fall += f;
      ++w.falls;
    }
  if (w.rises) w.rise /= w.rises;
  if (w.falls) w.fall /= w.falls;
}

Wave analyse(std::span<const int16_t> x) {
  Wave w;
  w.x = x;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  w.lowest = *lo;
  w.highest = *hi;
  w.mid = (static_cast<double>(w.lowest) + w.highest) / 2;
  if (x.size() >= 2) findCrossings(w);
  const int up = w.rising.periods(), down = w.falling.periods();
  w.periodic = up + down > 0;
  if (w.periodic) {
    w.period = ((up ? w.rising.last - w.rising.first : 0) + (down ? w.falling.last - w.falling.first : 0)) / (up + down);
    const Crossings& c = up >= down ? w.rising : w.falling;
    w.from = c.first;
    w.to = c.last;
  } else {
    w.from = -0.5;
    w.to = static_cast<double>(x.size()) - 0.5;
  }
  integrate(w);
  if (w.periodic) highTime(w);
  if (x.size() >= 2 && w.highest > w.lowest) edges(w);
  return w;
}

Figure value(double v) { return {v, {}}; }
Figure none(std::string_view why) { return {0, why}; }

void channelFigures(const Wave& w, VoltScale scale, double rate, std::array<Figure, measureCount>& f) {
  const auto put = [&f](Measure m, Figure v) { f[static_cast<std::size_t>(m)] = v; };
  const bool flat = w.highest == w.lowest;
  const std::string_view noPeriod = flat ? missing::flat : missing::noPeriod;
  const Figure periodic = w.periodic ? (w.period < 2 ? none(missing::tooFast) : value(0)) : none(noPeriod);
  put(Measure::frequency, periodic.ok() ? value(rate / w.period) : periodic);
  put(Measure::period, periodic.ok() ? value(w.period / rate) : periodic);
  put(Measure::mean, value(volts(w.mean, scale)));
  put(Measure::rms, value(volts(std::sqrt(w.meanSquare), scale)));
  const double variance = std::max(0.0, w.meanSquare - w.mean * w.mean);
  put(Measure::acRms, value(volts(std::sqrt(variance), scale)));
  put(Measure::maximum, value(volts(w.highest, scale)));
  put(Measure::minimum, value(volts(w.lowest, scale)));
  put(Measure::peakToPeak, value(volts(static_cast<double>(w.highest) - w.lowest, scale)));
  put(Measure::duty, w.periodic ? value(std::clamp(100 * w.highTime / (w.to - w.from), 0.0, 100.0)) : none(noPeriod));
  const std::string_view noEdge = flat ? missing::flat : missing::noEdge;
  put(Measure::rise, w.rises ? value(w.rise / rate) : none(noEdge));
  put(Measure::fall, w.falls ? value(w.fall / rate) : none(noEdge));
  put(Measure::phase, none(missing::off));
  put(Measure::gain, none(missing::off));
}

// The delay of each crossing of B from the nearest of A in the same direction, as an
// angle of A's period, averaged as angles so that delays either side of a whole period
// do not cancel.
Figure phaseOf(const Wave& a, const Wave& b) {
  if (!a.periodic || !b.periodic) return none(missing::noPeriod);
  if (std::abs(a.period - b.period) > 0.01 * a.period) return none(missing::otherFrequency);
  double sx = 0, sy = 0;
  int n = 0;
  const auto pairs = [&](std::span<const double> as, std::span<const double> bs) {
    for (double tb : bs) {
      if (as.empty()) return;
      double nearest = as.front();
      for (double ta : as)
        if (std::abs(tb - ta) < std::abs(tb - nearest)) nearest = ta;
      const double angle = 2 * std::numbers::pi * (tb - nearest) / a.period;
      sx += std::cos(angle);
      sy += std::sin(angle);
      ++n;
    }
  };
  pairs(a.rising.kept(), b.rising.kept());
  pairs(a.falling.kept(), b.falling.kept());
  if (n == 0) return none(missing::noPeriod);
  // -180 is said as 180; rounding may not overstep either.
  const double degrees = std::clamp(std::atan2(sy, sx) * 180 / std::numbers::pi, -180.0, 180.0);
  return value(degrees == -180 ? 180 : degrees);
}

}  // namespace

std::span<const MeasureRow> measureTable() { return rows; }

const MeasureRow& measureRow(Measure m) { return rows[static_cast<std::size_t>(m)]; }

MeasureSet measureTraces(const Trace& a, const Trace& b, double rate) {
  MeasureSet s;
  std::array<Wave, 2> waves;
  const Trace* traces[2] = {&a, &b};
  for (std::size_t c = 0; c < 2; ++c) {
    if (traces[c]->samples.empty()) {
      for (Figure& f : s.channel[c]) f = none(missing::off);
      continue;
    }
    waves[c] = analyse(traces[c]->samples);
    channelFigures(waves[c], traces[c]->scale, rate, s.channel[c]);
  }
  if (a.samples.empty() || b.samples.empty()) return s;
  s.of(Measure::phase, 1) = phaseOf(waves[0], waves[1]);
  const Figure& acA = s.of(Measure::acRms, 0);
  const Figure& acB = s.of(Measure::acRms, 1);
  if (acA.value <= 0)
    s.of(Measure::gain, 1) = none(missing::silentA);
  else if (acB.value <= 0)
    s.of(Measure::gain, 1) = none(missing::silentB);
  else
    s.of(Measure::gain, 1) = value(20 * std::log10(acB.value / acA.value));
  return s;
}
