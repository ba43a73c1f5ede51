// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/device_check.h"

#include "platform/wavein/wave_in.h"

// Queries device 0's capabilities, warns when no 16-bit stereo format bit is set, then learns by a
// trial opening whether very low rates work. The warning does not end the check.
bool canRecordStereo16(uint32_t formats) {
  return (formats & (WAVE_FORMAT_1S16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4S16)) != 0;
}

void checkDevice(Capture& c) {
  if (MMRESULT r = waveInGetDevCaps(0, &c.waveInCaps, sizeof(WAVEINCAPS)); r > 0)
    reportDeviceError(c, static_cast<int16_t>(r), "waveInGetDevCaps");

  if (!canRecordStereo16(c.waveInCaps.dwFormats))
    c.host->showMessage("Ce logitiel nécessite au moins une carte son 16 bit stéréo ", "Probléme Matérielle :");

  c.waveFormat = pcmWaveFormat(100, 2);

  // Starts as -1, available, and drops to 0 when the opening fails.
  c.captureParams.lowRatesAvailable = -1;
  if (waveInOpen(&c.hWaveIn, WAVE_MAPPER, &c.waveFormat, 0, 0, WAVE_ALLOWSYNC) > 0) c.captureParams.lowRatesAvailable = 0;
  waveInClose(c.hWaveIn);
}
