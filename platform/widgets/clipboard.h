// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <string_view>

// Puts a picture and a table together on the clipboard: a program that pastes takes
// the one it can use. The table (CSV, lines ending in CR LF) goes as text and as
// text/csv: a toolkit that pastes text makes its line ends its own (GTK's are LF),
// text/csv reaches a spreadsheet byte for byte, as the saved file would.
void copyToClipboard(const QImage& image, std::string_view csv);
