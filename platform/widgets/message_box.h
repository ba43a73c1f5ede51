// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

// Modal message with the exclamation icon and a single OK button; returns once the
// user has answered it.
void messageBox(std::string_view text, std::string_view title);
