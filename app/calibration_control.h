// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input's calibration in the running program: read from the file once the input
// has said its name, and applied wherever volts are shown (the readouts, the Mesures
// window, the CSV, the spectrum's dBV, the command line's outputs, the remote commands).
// An input without one, or that cannot be named, reads its nominal volts exactly.
#include <string>
#include <vector>

#include "app/screen_picture.h"
#include "measure/calibration.h"
#include "scope/volts.h"

struct Trazan;

struct CalibrationState {
  bool loaded = false;
  std::string input;  // the input's resolved name; empty: it has none, nothing is kept
  InputCalibration current;
};

// The input's calibration; the first call after the input has answered reads the file.
const InputCalibration& inputCalibration(Trazan& t);
// What the input is named by in the file; empty when it has no name to be kept under.
const std::string& calibratedInput(Trazan& t);

// The scale of channel 0 (A) or 1 (B) at its volts/div as it stands now.
VoltScale channelScale(Trazan& t, int channel);
// The scale a pass's samples were taken at: its settings with the input's calibration.
VoltScale passScale(Trazan& t, const ScreenPicture& pass, int channel);

// Applies a channel's calibration at once and keeps it in the file: empty when kept,
// else why not (it then applies to this run only).
std::string calibrate(Trazan& t, int channel, const ChannelCalibration& c);

// One line per channel calibrated, in French ("Étalonnage voie A : pleine échelle
// 1.63 V, sonde ×10"), as the capability report ends; none when the input is not.
std::vector<std::string> calibrationLines(Trazan& t);
