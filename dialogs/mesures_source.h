// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Mesures and Étalonnage windows read of the instrument and tell it; the
// program gives it (app/measure_key.cpp), a test may give its own.
#include <array>
#include <cstdint>
#include <string>

#include "dialogs/mesures_picture.h"
#include "measure/calibration.h"
#include "measure/measurements.h"
#include "measure/statistics.h"

class MesuresSource {
 public:
  virtual ~MesuresSource() = default;

  struct Shown {
    std::array<MesuresTrace, 2> traces;  // the channels the screen shows
    std::array<float, 2> voltsPerDiv{};
    double rate = 10000;
    int points = 81;
    uint64_t picture = 0;  // grows by one per new picture; 0: none yet
    bool running = false;
  };
  // The picture on the main screen.
  virtual Shown shown() = 0;
  // Its figures over the span measured, and their statistics.
  virtual const MeasureSet& figures() = 0;
  virtual const PictureStatistics& statistics() = 0;
  virtual void resetStatistics() = 0;
  // Between the time cursors (first to last picture positions), or the whole picture.
  virtual void setSpan(bool cursors, int first, int last) = 0;
  // While the window is shown, each new picture is measured and counted as it comes.
  virtual void setWatched(bool watched) = 0;
  // The figures and statistics as the CSV file Ctrl+S writes.
  virtual std::string measurementsCsv() = 0;

  // The input's name as its calibration is kept under; empty: it cannot be kept.
  virtual std::string inputName() = 0;
  virtual InputCalibration calibration() = 0;
  // Applies a channel's calibration at once; empty when it was kept in the file too,
  // else why not.
  virtual std::string calibrate(int channel, const ChannelCalibration& c) = 0;
  // Where the calibrations are kept, for the user to be told.
  virtual std::string calibrationFile() = 0;
};
