// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The samples of the picture on the screen as CSV (RFC 4180, a point as the decimal
// separator whatever the locale): "#" lines of what they were taken with, then one row
// per point drawn: its time from the first, and per channel shown the volts the
// readouts give for it and its raw value.
#include <array>
#include <string>
#include <string_view>

#include "app/screen_picture.h"
#include "scope/volts.h"

// What the volts of each channel come from.
struct CsvVolts {
  std::array<VoltScale, 2> scale{};
  // What a calibrated channel's calibration is, for its "#" line; empty: nominal volts,
  // and no line.
  std::array<std::string, 2> calibration{};
};
// The volts the readouts give without calibration, at the pass's volts/div.
CsvVolts nominalVolts(const ScreenPicture& pass);

// date: as it should read ("2026-12-24T10:11:12+0100").
std::string samplesCsv(const ScreenPicture& pass, const CsvVolts& volts, std::string_view date);

// One CSV field, quoted when it holds a comma, a quote, a line break or spaces at
// either end.
std::string csvField(std::string_view text);
