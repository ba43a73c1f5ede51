// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Booleans of the window toolkit: true is -1, false is 0, any non-zero value tests true.
using VbBool = int16_t;
inline constexpr VbBool vbTrue = -1;
inline constexpr VbBool vbFalse = 0;

constexpr VbBool toVb(bool b) { return b ? vbTrue : vbFalse; }
