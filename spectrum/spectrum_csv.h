// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A spectrum as a table, for a spreadsheet or a script: one row per bin from the lowest
// frequency resolved to half the rate, the frequency, then each channel's level (and its
// held level with peak hold), in the unit shown; rows end as the samples table's do,
// in CR LF.
#include <array>
#include <string>

#include "spectrum/spectrum_axes.h"
#include "spectrum/spectrum_worker.h"

// fullScale: each channel's volts at full scale, for dBV.
std::string spectrumCsv(const SpectrumFrame& frame, LevelUnit unit, const std::array<double, 2>& fullScale);

// A level in the unit shown: dBFS, or dBV on a channel whose full scale is that many volts.
double levelIn(LevelUnit unit, double dbfs, double fullScaleVolts);
