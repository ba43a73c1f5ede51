// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "capture/capture_engine.h"
#include "platform/widgets/command_button.h"
#include "platform/widgets/control_group.h"
#include "platform/widgets/option_button.h"

// Reads device 0's capabilities into waveInCaps, enables the run button and the fastest
// time bases by its 16-bit stereo formats (warning when there is none), and disables
// the five slowest time bases when a trial opening at 100 samples per second fails.
void checkDevice(Capture& c, CommandButton& onoff, const ControlGroup<SSOption>& ms);
