// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --measure[=LIST]: acquire with both channels on and print the Mesures window's figures
// as they come, one line per picture or per --every, on standard output, as CSV (a
// header line, then the rows) or JSON (one object a line), for --for seconds or until
// interrupted; with nobody at the screen. Columns: t_s, the seconds since acquisition
// began, then each figure of LIST for channel A, then for B, then the pair's, named
// A_freq_Hz, B_rms_V, BA_phase_deg ...; a figure the picture cannot give is an empty
// field (CSV) or null (JSON).
#include <optional>
#include <string>
#include <vector>

#include "measure/measurements.h"

struct Trazan;

struct MeasureLog {
  std::vector<std::string> figures;  // measureTable() keys
  std::optional<double> every, forSeconds;
  bool json = false;
};

// The columns of the figures asked, as the header names them, in their order.
struct LogColumn {
  Measure measure;
  int channel;       // 0, 1; the pair's are kept under 1
  std::string name;  // "A_freq_Hz"
};
std::vector<LogColumn> logColumns(const std::vector<std::string>& figures);

// One line of the log (with its end), from t_s and the figures; the CSV's header line.
std::string logLine(const std::vector<LogColumn>& columns, double seconds, const MeasureSet& s, bool json);
std::string logHeader(const std::vector<LogColumn>& columns);

// Before the window's load event. Boxes go to stderr from then on.
void armMeasureLog(Trazan& t, MeasureLog log);
