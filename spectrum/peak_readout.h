// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the readouts say of a power spectrum: its highest peak, the frequency of the tone
// under it between two bins and the tone's level with the window's loss put back, and
// the distortion its harmonics 2 to 5 add.
#include <optional>
#include <span>

#include "spectrum/window_function.h"

struct SpectrumShape {
  double rate = 0;  // frames per second
  int size = 0;     // frames transformed
  WindowKind window = WindowKind::hann;
  double binWidth() const { return rate / size; }
};

struct Peak {
  double frequency = 0;  // Hz
  double amplitude = 0;  // of the tone, full scale 1
};

// The highest local maximum above the lowest bin; none in a spectrum without one that
// stands out of what a 16-bit input's own rounding noise can show (20 dB above it).
std::optional<Peak> highestPeak(std::span<const float> power, const SpectrumShape& shape);
// The tone under bin k (a local maximum, or near one).
Peak tonePeak(std::span<const float> power, const SpectrumShape& shape, int k);
// The highest local maximum within reach bins of a frequency, as a tone; none where
// only noise stands, as for highestPeak.
std::optional<Peak> peakNear(std::span<const float> power, const SpectrumShape& shape, double frequency, int reach);

// Total harmonic distortion of the fundamental over its harmonics 2 to 5 below half the
// rate, as a ratio of amplitudes; none when no harmonic lies below half the rate.
std::optional<double> harmonicDistortion(std::span<const float> power, const SpectrumShape& shape,
                                         const Peak& fundamental);
