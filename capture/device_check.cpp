// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/device_check.h"

#include "app/channel_tables.h"

#include "platform/widgets/message_box.h"
#include "platform/widgets/units.h"

void checkDevice(Capture& c, CommandButton& onoff, const ControlGroup<SSOption>& ms) {
  if (MMRESULT r = waveInGetDevCaps(0, &c.waveInCaps, sizeof(WAVEINCAPS)); r > 0)
    reportDeviceError(c, static_cast<int16_t>(r), "waveInGetDevCaps");

  const uint32_t formats = c.waveInCaps.dwFormats;
  // Slowest format first. "1  ms" is offered from the start, so its bit only enables onoff.
  for (int k = static_cast<int>(timeBaseTable.size()) - 1; k >= 0; --k) {
    const TimeBaseRow& row = timeBaseTable[static_cast<std::size_t>(k)];
    if (row.needs != RateNeeds::format || !(formats & row.format)) continue;
    ms(k).setEnabled(true);
    ms(channelBIndex(k)).setEnabled(true);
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
    for (int b : {0, channelBIndex(0)})
      for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k)
        if (timeBaseTable[static_cast<std::size_t>(k)].needs == RateNeeds::lowRates) ms(b + k).setEnabled(false);
  }
  waveInClose(c.hWaveIn);
}
