// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping what the screen shows: its picture (PNG, SVG) or its samples (CSV) saved to a
// file, or put on the clipboard.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/samples_csv.h"

// "trazan-2026-12-24-101112.png": now, in local time.
std::string suggestedName(std::string_view extension);
// Now, as a CSV's date line gives it: "2026-12-24T10:11:12+0100".
std::string dateNow();

// The volts of the samples on the screen, with the input's calibration.
CsvVolts shownVolts(Trazan& t);

// The file of what the screen shows whose format the path's extension names; nothing,
// with why, for an extension that names none.
std::optional<std::string> screenFile(Trazan& t, const std::string& path, std::string& why);

// Ctrl+S: the save dialog, then the file, or a box saying why not.
void saveScreen(Trazan& t);
// Ctrl+C: the picture and the samples to the clipboard.
void copyScreen(Trazan& t);
