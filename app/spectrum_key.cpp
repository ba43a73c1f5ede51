// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/spectrum_key.h"

#include "dialogs/spectre.h"
#include "scope/shown_window.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/shortcut.h"

void bindSpectrumKey(Trazan& t) {
  addWindowShortcut(t.f1, "Ctrl+F", [&t] { openSpectre(t); });
}

Spectre* openSpectre(Trazan& t) {
  auto* s = t.f1.findChild<Spectre*>(QString(), Qt::FindDirectChildrenOnly);
  if (!s) {
    StreamTap* tap = tapOf(t);
    if (!tap) return nullptr;
    // A window of the main window's: it goes with it, and follows the instrument's state.
    s = new Spectre(&t.f1, *tap, [&t] {
      const ChannelSwitches on = switchesOf(t.f1);
      // dBV: what full scale is in volts, as the readouts make volts.
      InstrumentState now{t.running != 0,
                          {on.a, on.b},
                          {volts(fullScaleRaw, channelScale(t, 0)), volts(fullScaleRaw, channelScale(t, 1))},
                          {}};
      // A picture looked back at: the spectrum follows it, up to its last frame shown.
      if (!t.running && t.shown.origin == PictureOrigin::lookedBack)
        now.lookBack = t.shown.firstFrame + static_cast<uint64_t>(pictureStart + shownPoints);
      return now;
    });
  }
  s->show();
  s->raise();
  s->activateWindow();
  return s;
}
