// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "capture/wave_in.h"

bool errorTextKnown(MMRESULT code);
// The code's text, followed by the sound system's own reason when one was recorded.
std::string fullErrorText(MMRESULT code);
// Copies text into a buffer of size bytes, NUL-terminated, never cutting a UTF-8
// character; a text too long ends with an ellipsis.
void copyTruncated(std::string_view text, char* out, std::size_t size);
