// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user's calibration makes of a channel's volts, and the text it is kept in
// from one run to the next. Per input (by its resolved name) and per channel: the full
// scale of the card's input in volts, found from a known signal or typed, and the ratio
// of a probe or divider before it. With neither, a channel reads its nominal volts.
//
// The file, written by the program (the README's "Calibration" describes it):
//   # comments, and blank lines, anywhere
//   trazan-calibration 1
//   input pipewire:alsa_input.pci-0000_00_1f.3.analog-stereo
//   A full-scale 1.632 probe 10
//   B probe 10
// Read strictly: anything else refuses the whole file, with the line that did.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "scope/volts.h"

struct ChannelCalibration {
  // Volts at the card's input for a raw value of full scale; none: nominal, four
  // divisions of the channel's volts/div.
  std::optional<double> fullScale;
  // Volts at the probe's tip per volt at the card's input: 10 for a ×10 probe.
  double probe = 1;

  bool calibrated() const { return fullScale.has_value() || probe != 1; }
  bool operator==(const ChannelCalibration&) const = default;
};

struct InputCalibration {
  std::array<ChannelCalibration, 2> channel{};
  bool calibrated() const { return channel[0].calibrated() || channel[1].calibrated(); }
};

// By the input's resolved name.
using CalibrationBook = std::map<std::string, InputCalibration, std::less<>>;

// What a file will hold; anything beyond is refused as damaged.
inline constexpr double smallestFullScale = 1e-6, largestFullScale = 1e4;  // volts
inline constexpr double smallestProbe = 1e-3, largestProbe = 1e4;
inline constexpr std::size_t largestCalibrationFile = 256 * 1024;
inline constexpr std::size_t longestInputName = 1024;

bool fullScaleAccepted(double volts);
bool probeAccepted(double ratio);
// A name the file can hold: not empty, no control characters, not too long.
bool inputNameAccepted(std::string_view name);

// The channel's scale: its calibrated full scale, or the nominal one, times its probe.
// Uncalibrated, exactly nominalScale(voltsPerDiv).
VoltScale calibratedScale(float voltsPerDiv, const ChannelCalibration& c);

// The full scale at the card's input that makes a figure measured as `raw` (raw units)
// read `typed` volts through the probe; none when the measured figure is 0 or the result
// lies outside what a file holds.
std::optional<double> fullScaleFor(double raw, double typed, double probe);

struct CalibrationRead {
  CalibrationBook book;
  std::string error;  // empty when the whole text was read
  int line = 0;       // of the error, from 1
};
CalibrationRead parseCalibration(std::string_view text);
// The file's text for the book (channels not calibrated left out).
std::string calibrationText(const CalibrationBook& book);

// "pleine échelle 1.632 V, sonde ×10": what a channel's volts come from, in the
// window's words; "nominale" for a channel not calibrated.
std::string calibrationWords(const ChannelCalibration& c);
