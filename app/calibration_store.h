// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibrations kept from one run to the next: one small text file,
// $XDG_CONFIG_HOME/trazan/calibration.conf (~/.config/… without it), holding each input's
// (measure/calibration.h). Nothing else of a run is ever kept. A file that cannot be
// read is said once on stderr, every channel then reads its nominal volts, and the file
// is left as it is: a calibration made in that run applies to it alone.
#include <optional>
#include <string>

#include "measure/calibration.h"

// The file's path; none, with why, when the environment names no home.
std::optional<std::string> calibrationPath(std::string& why);

struct CalibrationFile {
  CalibrationBook book;
  bool present = false;
  std::string error;  // why it was refused, with its line; empty when read or absent
};
// Reads the file, a regular file of at most largestCalibrationFile bytes; anything else
// (a folder, a device, a pipe that would never end) is refused without waiting on it.
CalibrationFile readCalibrationFile(const std::string& path);

// Reads the file again (another run may have written it since), puts `input`'s
// calibration in its place (taken out when it is not calibrated) and writes the file
// whole, making its folders as needed. Empty on success, else why not.
std::string keepCalibration(const std::string& path, const std::string& input, const InputCalibration& c);
