// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/wavein/wave_types.h"
#include "platform/widgets/command_button.h"
#include "platform/widgets/form.h"

// The text of one standard format bit (WAVE_FORMAT_1M08 ... WAVE_FORMAT_4S16), 27
// characters laid out in columns; empty for any other value.
std::string formatDescription(uint32_t format);

// The capability report as it is written, line by line, top to bottom (UTF-8).
std::vector<std::string> capabilityReportLines(const WAVEINCAPS& caps);

// The window the report is written on.
class Capacite : public Form {
 public:
  Capacite();
  CommandButton* Okcapa;
};

// Lines the program writes after the report's own: the input's calibration, when it has
// one. None: the report as it always was.
using ReportEnd = std::function<std::vector<std::string>()>;

// Reads device 0's capabilities into record, writes the report and shows it modal;
// returns once the report has been closed. A failed query is reported in a message
// box, and the report then shows the record as it stood.
void showCapabilities(WAVEINCAPS& record, const ReportEnd& end = {});
