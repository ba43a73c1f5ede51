// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures of a picture: per channel its frequency, levels, duty cycle and edges,
// and between the two channels the phase and the gain, from the raw samples of the span
// measured (the picture, or what lies between the time cursors). Plain functions over
// spans of samples: no state, no allocation.
//
// Definitions (the README's "Measurements" says the same to users):
// - crossings: where the signal passes its middle level, (max + min) / 2, going up or
//   down, interpolated between the two samples around it; a crossing counts only once
//   the signal has gone from below 40 % of its span (min to max) to above 60 %, or back,
//   so that noise on a slow edge is one crossing, not several;
// - frequency, period: from the first to the last crossing (rising, and falling), over
//   the whole periods between them; a period under two samples is no frequency the
//   samples can hold (crossings interpolated on an alternating signal can seem closer);
// - the whole periods: from the first crossing to the last in one direction (rising, or
//   falling when those give more periods); otherwise the whole span. Mean, RMS and AC
//   RMS are taken over them, so that a part of a period left over does not bias them,
//   each sample standing for the time from half a sample before it to half a sample
//   after (exact for a tone sampled a whole number of times a period; over the whole
//   span, the plain mean of the samples);
// - AC RMS: the RMS of the signal less its mean;
// - maximum, minimum, peak-to-peak: of the samples of the whole span;
// - duty cycle: the time above the middle level over the whole periods, in percent;
// - rise and fall time: from 10 % to 90 % of the span (and back), interpolated, averaged
//   over every rising (falling) edge whose both levels lie in the span;
// - phase of B against A: the delay from each rising crossing of A to the next of B, as
//   a fraction of A's period, averaged as angles, in degrees from -180 to 180; positive
//   when B lags A. Both channels must have whole periods, at frequencies within 1 %;
// - gain B/A: 20 log10 of B's AC RMS over A's, in volts of each channel's scale.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "scope/volts.h"

enum class Measure : uint8_t {
  frequency,
  period,
  rms,
  acRms,
  mean,
  peakToPeak,
  maximum,
  minimum,
  duty,
  rise,
  fall,
  phase,
  gain,
};
inline constexpr int measureCount = 13;

struct MeasureRow {
  Measure measure;
  std::string_view key;      // --measure's name: "freq"
  std::string_view french;   // the window's: "Fréquence"
  std::string_view english;  // --help's and the manual's
  std::string_view unit;     // "Hz", "s", "V", "%", "°", "dB"
  bool pair;                 // of the two channels together (kept under channel B)
};
// In the window's order.
std::span<const MeasureRow> measureTable();
const MeasureRow& measureRow(Measure m);

// One figure: its value in its row's unit, or why the span cannot give it.
struct Figure {
  double value = 0;
  std::string_view why = "pas de mesure";
  bool ok() const { return why.empty(); }
};

// Why a figure is missing, as the window's tooltip says it.
namespace missing {
inline constexpr std::string_view off = "voie éteinte";
inline constexpr std::string_view flat = "signal constant";
inline constexpr std::string_view noPeriod = "moins d'une période";
inline constexpr std::string_view tooFast = "plus rapide que la moitié de l'échantillonnage";
inline constexpr std::string_view noEdge = "aucun front entier";
inline constexpr std::string_view otherFrequency = "fréquences différentes";
inline constexpr std::string_view silentA = "aucun signal alternatif sur la voie A";
inline constexpr std::string_view silentB = "aucun signal alternatif sur la voie B";
}  // namespace missing

// What is measured of one channel: its samples over the span, at the rate they were
// taken, in volts of its scale.
struct Trace {
  std::span<const int16_t> samples;  // empty: the channel is off
  VoltScale scale;
};

// Every figure of a picture; pair figures under channel B (index 1).
struct MeasureSet {
  std::array<std::array<Figure, measureCount>, 2> channel{};
  const Figure& of(Measure m, int c) const { return channel[static_cast<std::size_t>(c)][static_cast<std::size_t>(m)]; }
  Figure& of(Measure m, int c) { return channel[static_cast<std::size_t>(c)][static_cast<std::size_t>(m)]; }
};

// rate: samples per second, above 0.
MeasureSet measureTraces(const Trace& a, const Trace& b, double rate);
