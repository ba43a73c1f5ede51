// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Mesures window's table as CSV (the samples table's conventions: RFC 4180, a point
// as the decimal separator, "#" lines of what it was taken with): one row per figure of
// each channel shown, its name, channel, unit, last value, lowest, highest, mean,
// standard deviation and count since the last reset; an empty field where a figure is
// missing.
#include <string>
#include <string_view>

struct Trazan;

std::string measurementsCsv(Trazan& t, std::string_view date);
