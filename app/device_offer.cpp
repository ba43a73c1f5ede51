// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_offer.h"

#include "capture/device_check.h"

void offerDeviceFormats(F1& f, const Capture& c) {
  const uint32_t formats = c.waveInCaps.dwFormats;
  if (canRecordStereo16(formats)) f.onoff->setEnabled(true);
  if (formats & WAVE_FORMAT_2S16) {
    f.ms(1).setEnabled(true);
    f.ms(11).setEnabled(true);
  }
  if (formats & WAVE_FORMAT_4S16) {
    f.ms(0).setEnabled(true);
    f.ms(10).setEnabled(true);
  }
  if (!c.captureParams.lowRatesAvailable)
    for (int i : {4, 5, 6, 7, 8, 14, 15, 16, 17, 18}) f.ms(i).setEnabled(false);
}
