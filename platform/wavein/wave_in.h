// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound-input interface as this program uses it: the functions of the multimedia
// wave-input library, on the layer main made (wave_in_layer.h). Results are 16-bit: 0
// for success, an error code above 0 otherwise. No completion callback is used; callers
// poll WHDR_DONE.
#include <cstdint>

#include "platform/wavein/wave_types.h"

// Size arguments are the sizes of the records (wave_types.h) on this platform.
MMRESULT waveInGetDevCaps(uint16_t uDeviceID, WAVEINCAPS* pwic, uint16_t cbwic);
MMRESULT waveInOpen(HWAVEIN* phwi, uint16_t uDeviceID, const PCMWAVEFORMAT* pwf, uintptr_t dwCallback,
                    uintptr_t dwCallbackInstance, uint32_t fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, uint16_t cchText);

// Kernel string copy; returns the destination's address.
char* lstrcpy(char* dst, const char* src);
