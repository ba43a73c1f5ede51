// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/device_check.h"

#include "platform/widgets/message_box.h"
#include "platform/widgets/units.h"

void checkDevice(Capture& c, CommandButton& onoff, const ControlGroup<SSOption>& ms) {
  if (MMRESULT r = waveInGetDevCaps(0, &c.waveInCaps, sizeof(WAVEINCAPS)); r > 0)
    reportDeviceError(c, static_cast<int16_t>(r), "waveInGetDevCaps");

  const uint32_t formats = c.waveInCaps.dwFormats;
  if (formats & WAVE_FORMAT_1S16) onoff.setEnabled(true);
  if (formats & WAVE_FORMAT_2S16) {
    ms(1).setEnabled(true);
    ms(11).setEnabled(true);
    onoff.setEnabled(true);
  }
  if (formats & WAVE_FORMAT_4S16) {
    ms(0).setEnabled(true);
    ms(10).setEnabled(true);
    onoff.setEnabled(true);
  }
  if (!ownEnabled(&onoff))
    messageBox("Ce logitiel nécessite au moins une carte son 16 bit stéréo ", "Probléme Matérielle :");

  PCMWAVEFORMAT& f = c.waveFormat;
  f.wf.wFormatTag = WAVE_FORMAT_PCM;
  f.wf.nChannels = 2;
  f.wf.nSamplesPerSec = 100;
  f.wf.nAvgBytesPerSec = 100 * f.wf.nChannels * 2;
  f.wf.nBlockAlign = 2 * f.wf.nChannels;
  f.wBitsPerSample = 16;

  c.captureParams.lowRatesAvailable = -1;
  if (waveInOpen(&c.hWaveIn, WAVE_MAPPER, &c.waveFormat, 0, 0, WAVE_ALLOWSYNC) > 0) {
    c.captureParams.lowRatesAvailable = 0;
    for (int i : {4, 5, 6, 7, 8, 14, 15, 16, 17, 18}) ms(i).setEnabled(false);
  }
  waveInClose(c.hWaveIn);
}
