// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_offer.h"

#include "app/channel_tables.h"
#include "capture/device_check.h"

void offerDeviceFormats(F1& f, const Capture& c) {
  const uint32_t formats = c.waveInCaps.dwFormats;
  if (canRecordStereo16(formats)) f.onoff->setEnabled(true);
  // Rows are offered at creation but for the fastest, whose formats enable them here.
  for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k) {
    const TimeBaseRow& row = timeBaseTable[static_cast<std::size_t>(k)];
    const bool offered = row.needs == RateNeeds::format ? (formats & row.format) != 0
                         : row.needs == RateNeeds::lowRates ? c.captureParams.lowRatesAvailable != 0
                                                            : true;
    if (row.needs == RateNeeds::format && offered) {
      f.ms(k).setEnabled(true);
      f.ms(channelBIndex(k)).setEnabled(true);
    }
    if (row.needs == RateNeeds::lowRates && !offered) {
      f.ms(k).setEnabled(false);
      f.ms(channelBIndex(k)).setEnabled(false);
    }
  }
}
