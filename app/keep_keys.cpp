// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/keep_keys.h"

#include "app/app_state.h"
#include "app/save_screen.h"
#include "app/recording.h"
#include "app/shortcuts.h"
#include "platform/widgets/shortcut.h"

std::string shortcutsToolTip() {
  std::string s;
  for (const ShortcutRow& r : mainWindowShortcuts())
    s += (s.empty() ? "" : "\n") + std::string(r.keys) + " : " + std::string(r.french);
  return s;
}

void bindKeepKeys(Trazan& t) {
  F1& f = t.f1;
  addWindowShortcut(f, "Ctrl+S", [&t] { saveScreen(t); });
  addWindowShortcut(f, "Ctrl+C", [&t] { copyScreen(t); });
  addWindowShortcut(f, "Ctrl+R", [&t] { toggleRecording(t); });
  setToolTipText(*f.ecran, shortcutsToolTip());

  // Stopping the instrument or closing the window ends a recording too.
  f.onoff->onClick = [&t, runStop = std::move(f.onoff->onClick)] {
    runStop();
    if (!t.running) endRecording(t);
  };
  f.onQueryUnload = [&t, next = std::move(f.onQueryUnload)](int16_t& cancel, int16_t reason) {
    endRecordingForClose(t);
    next(cancel, reason);
  };
  f.onUnload = [&t, next = std::move(f.onUnload)](int16_t& cancel) {
    endRecordingForClose(t);
    next(cancel);
  };
  // The end after an error box ends it too (ProgramHost).
}
