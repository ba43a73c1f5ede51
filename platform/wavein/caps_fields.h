// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fields of a capability report that every backend fills the same way.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wavein/wave_types.h"

// Every one of the twelve standard formats (rates 11.025, 22.05 and 44.1 kHz, mono and
// stereo, 8 and 16 bits): what an input that converts or computes its frames records.
inline constexpr uint32_t allStandardFormats = 0x0FFF;

// A product name cut between characters to fit the 32-byte field, NUL-padded.
void copyName(char (&field)[32], std::string_view name);

// A library's "major.minor..." version as a driver version word (major in the high byte).
uint16_t driverVersionOf(const char* version);

// What a sound server's source can record: whatever the program asks, which the server
// converts to, in two channels; named as the server describes it.
WAVEINCAPS serverSourceCaps(std::string_view description, const char* libraryVersion);
// A rate the server cannot record at (none, or above maxRate): WAVERR_BADFORMAT, with
// "SERVER : N Hz refusés" as the reason; else no error.
MMRESULT serverRateRefused(uint32_t rate, uint32_t maxRate, std::string_view server, std::string& reason);
