// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows a spectrum is taken through, as sums of cosines, so that what a window
// does to a tone between two bins is known exactly and can be undone in the readouts.
#include <span>
#include <vector>

enum class WindowKind { hann, flatTop, rectangular };

// w[n] = sum over k of (-1)^k a[k] cos(2 pi k n / N), periodic (DFT-even).
std::span<const double> cosineTerms(WindowKind kind);

// The N coefficients.
std::vector<float> windowCoefficients(WindowKind kind, int n);

// What the window passes of a tone offset bins away from a bin's centre, relative to a
// tone on the centre: 1 at 0, falling through the main lobe.
double windowResponse(WindowKind kind, int n, double offset);

// The bin width a white noise is seen through, in bins (1.5 for Hann).
double noiseBandwidth(WindowKind kind);
