// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurements of the picture on the screen, as the Mesures window shows them, for
// every reader: the window, --measure and the remote commands. A reader that keeps to
// these functions answers exactly what the window shows:
// - the picture is t.shown, the one the main window shows (ScreenPicture); its figures are
//   measured over the span the window measures (between its time cursors while they are
//   shown, else the whole picture), in each channel's volts with its calibration;
// - figures are measured once per new picture (t.shown.passes grows by one each), and
//   while anyone wants statistics each new picture adds its figures to them;
// - a figure the span cannot give is missing (Figure::ok() false) with its reason,
//   which the window shows as "—" and its tooltip;
// - units are those of measureTable(): Hz, s, V, %, °, dB.
// Everything here runs on the window's thread.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "measure/measurements.h"
#include "measure/statistics.h"
#include "scope/volts.h"

struct Trazan;

// The samples measured, as positions in the picture (0 = its first point).
struct MeasureSpan {
  bool cursors = false;  // false: the whole picture
  int first = 0, last = 0;
};

// Who wants each new picture measured and added to the statistics.
enum class MeasureReader : unsigned { window = 1, commandLine = 2, remote = 4 };

struct MeasureState {
  MeasureSet last{};          // of the newest picture measured
  uint64_t measuredPass = 0;  // t.shown.passes of that picture; 0: none yet
  uint64_t addedPass = 0;     // of the last picture added to the statistics
  PictureStatistics statistics;
  std::array<double, 2> statisticsScale{};  // each channel's full scale its statistics are in
  MeasureSpan span;
  unsigned readers = 0;  // MeasureReader bits
  std::vector<std::function<void()>> listeners;
};

// The figures of the picture on the screen (measured now if it is newer than the last
// measured). Before the first picture every figure is missing.
const MeasureSet& shownMeasurements(Trazan& t);
const Figure& shownMeasurement(Trazan& t, Measure m, int channel);

// The statistics since the last reset (or since the first picture measured).
const PictureStatistics& measureStatistics(Trazan& t);
void resetMeasureStatistics(Trazan& t);

// While any reader wants them, every new picture is measured and added to the
// statistics as it comes, and the listeners are told.
void wantMeasurements(Trazan& t, MeasureReader reader, bool wanted);
// Called after each new picture is measured while any reader wants them.
void onMeasured(Trazan& t, std::function<void()> listener);

// The span measured; a new span starts the statistics again.
void setMeasureSpan(Trazan& t, MeasureSpan span);
const MeasureSpan& measureSpan(Trazan& t);

// Volts per raw unit of channel 0 (A) or 1 (B), with its calibration, at the settings
// the picture on the screen was taken with (as they stand, before any picture): what a
// raw sample value of t.shown is multiplied by to read as the window's volts.
double voltsPerRawUnit(Trazan& t, int channel);

// The figures measured again and the statistics started again: the calibration or
// the span changed what they mean.
void restartMeasurements(Trazan& t);

// The main loop's word that a new picture has been taken (after each running pass).
void pictureTaken(Trazan& t);
