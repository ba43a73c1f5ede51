// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings of the wave-input substitute that the multimedia interface has no call for.
#include <string_view>

#include "platform/wavein/wave_in.h"

// Called, from the device's thread, each time a buffer completes or the device fails,
// so that a thread sleeping in its event pump wakes and sees WHDR_DONE.
void setWaveInNotifier(void (*notify)());

// Remembers the sound system's own explanation of an error code, which
// waveInGetErrorText then adds to the code's text.
void setWaveInErrorReason(MMRESULT code, std::string_view reason);
