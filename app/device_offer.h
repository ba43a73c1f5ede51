// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/app_state.h"

// Enables the run button and the fastest time bases by the device's 16-bit stereo
// formats, and disables the five slowest time bases of each channel when the device
// refused 100 samples per second, as the start-up check found.
void offerDeviceFormats(F1& f, const Capture& c);
