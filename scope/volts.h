// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Volts from raw sample values: the one place they are made. A channel's scale is what
// a full-scale raw value (32768) is at its input: nominally four divisions of its
// volts/div, or what a calibration of the input found.

// Volts at a channel's input for a raw value of full scale.
struct VoltScale {
  double fullScale = 0;
};

inline constexpr double fullScaleRaw = 32768;

// The scale the readouts assume with no calibration: full scale spans four divisions.
inline VoltScale nominalScale(float voltsPerDiv) { return {4 * static_cast<double>(voltsPerDiv)}; }

// raw / 32768 × full scale, which for the nominal scale is the readouts' own
// raw / 32768 × 4 × volts/div to the last bit (both factors of 4 and 32768 are exact).
inline double volts(double raw, VoltScale s) { return raw / fullScaleRaw * s.fullScale; }
// And back: the raw value a voltage stands for.
inline double rawOf(double v, VoltScale s) { return v / s.fullScale * fullScaleRaw; }
