// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_offer.h"

#include "app/channel_tables.h"
#include "capture/device_check.h"

void offerDeviceFormats(F1& f, const Capture& c) {
  const uint32_t formats = c.waveInCaps.dwFormats;
  if (canRecordStereo16(formats)) f.onoff->setEnabled(true);
  const bool lowRates = c.captureParams.lowRatesAvailable != 0;
  // The window offers every row but the fastest two: those are enabled by their formats,
  // the slow ones taken back when the device refused 100 samples per second.
  for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k) {
    const TimeBaseRow& row = timeBaseTable[static_cast<std::size_t>(k)];
    const bool offered = rateOffered(row, formats, lowRates);
    if (row.needs == RateNeeds::format ? offered : !offered) {
      f.ms(k).setEnabled(offered);
      f.ms(channelBIndex(k)).setEnabled(offered);
    }
  }
}
