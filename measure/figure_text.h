// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Figures as the Mesures window writes them: four significant digits with an SI prefix
// ("707.1 mV", "295.2 µs"), frequencies in plain hertz to five digits ("1000.0 Hz"),
// percent and degrees to a tenth, decibels to a hundredth; a point as the decimal
// separator, as every readout of the program.
#include <string>
#include <string_view>

// v in `unit` (a measureTable() unit).
std::string figureText(double v, std::string_view unit);

// "—": what the window writes for a figure the span cannot give.
inline constexpr std::string_view missingText = "—";
