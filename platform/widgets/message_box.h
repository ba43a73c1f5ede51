// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

// Modal message with the exclamation icon and a single OK button; returns once the
// user has answered it.
void messageBox(std::string_view text, std::string_view title);

// For a run with nobody at the screen (--snapshot): every box is written on stderr as
// "trazan: TITLE: TEXT" and answered at once.
void setMessageBoxesUnattended(bool unattended);
