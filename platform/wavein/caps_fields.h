// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fields of a capability report that every backend fills the same way.
#include <cstdint>
#include <string_view>

// A product name cut between characters to fit the 32-byte field, NUL-padded.
void copyName(char (&field)[32], std::string_view name);

// A library's "major.minor..." version as a driver version word (major in the high byte).
uint16_t driverVersionOf(const char* version);
