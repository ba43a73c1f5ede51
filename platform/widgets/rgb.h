// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Holds a colour as three bytes, black unless set.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};
