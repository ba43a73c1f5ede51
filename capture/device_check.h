// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "capture/capture_engine.h"

// Reads device 0's capabilities into waveInCaps (warning when it has no 16-bit stereo
// format) and sets lowRatesAvailable by a trial opening at 100 samples per second. What
// the window then offers is the caller's to set from these two.
void checkDevice(Capture& c);

// Whether the device records 16-bit stereo at one of the rates the run button needs.
bool canRecordStereo16(uint32_t formats);
