// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/trigger_key.h"

#include <QScreen>

#include "app/channel_tables.h"
#include "app/save_screen.h"
#include "app/trigger_control.h"
#include "dialogs/declenchement.h"
#include "platform/widgets/shortcut.h"

namespace {
// The main window's caption, without the blank it starts with (" 0 Div").
std::string levelCaption(int16_t level) {
  for (const TriggerRow& r : triggerTable)
    if (r.triggerLevel == level) return std::string(r.caption).substr(r.caption[0] == ' ' ? 1 : 0);
  // A level that no row of the table has is shown as its raw number: 1234 gives "1234".
  return std::to_string(level);
}

}  // namespace

std::string triggerStatusText(const Trazan& t) {
  const TriggerRun& r = t.trigger;
  const TriggerStatus s = triggerStatus(t);
  // Level 0 counts as Off here; it only changes the waiting texts, not the mode or the status.
  const bool off = triggerLevel(t) == 0;
  switch (r.settings.mode) {
    case TriggerMode::automatic:
      return s == TriggerStatus::stop ? "Auto : arrêté" : "Auto : chaque tampon est affiché";
    case TriggerMode::normal:
      if (s == TriggerStatus::stop) return "Normal : arrêté";
      // Tested before the triggered status, which lasts a while after a picture: with the level
      // Off, Normal then reads as waiting at once.
      if (off) return "Normal : en attente (niveau Off : aucun déclenchement)";
      return s == TriggerStatus::triggered ? "Normal : déclenché" : "Normal : en attente";
    case TriggerMode::single:
      // Comes before the stop test because taking the shot also stops acquisition; the other way
      // round, a taken shot would read as "arrêté".
      if (r.shotTaken) return "Monocoup : déclenché";
      if (s == TriggerStatus::stop) return "Monocoup : arrêté (Armer ou ON pour attendre)";
      if (off) return "Monocoup : en attente (niveau Off : aucun déclenchement)";
      return "Monocoup : en attente";
  }
  return {};
}

TriggerView triggerView(const Trazan& t) {
  const TriggerSettings s = triggerSettings(t);
  TriggerView v;
  // The numbers 0, 1 and 2 come back through the mode action in openDeclenchement, so both
  // mappings must change together.
  v.mode = s.mode == TriggerMode::normal ? 1 : s.mode == TriggerMode::single ? 2 : 0;
  v.source = s.source;
  v.falling = s.slope == Slope::falling;
  v.hysteresis = s.hysteresis;
  v.holdoff = s.holdoff;
  v.pretrigger = s.pretrigger;
  v.level = levelCaption(triggerLevel(t));
  v.status = triggerStatusText(t);
  v.counting = s.mode != TriggerMode::automatic;
  const TriggerCounts c = triggerCounts(t);
  v.triggers = c.triggers;
  v.perSecond = c.perSecond;
  v.unshown = c.unshown;
  if (const std::optional<LookBackRange> r = lookBackRange(t)) v.lookBack = TriggerView::LookBack{r->first, r->last, r->at, r->rate};
  return v;
}

// Call once, after the ON button has its click handler: that handler is moved into the new one,
// and a second call would wrap it again.
void bindTriggerKey(Trazan& t) {
  addWindowShortcut(t.f1, "Ctrl+T", [&t] { openDeclenchement(t); });
  // ON starts the search at once (single shot: arms it), OFF stops it.
  t.f1.onoff->onClick = [&t, runStop = std::move(t.f1.onoff->onClick)] {
    // The button's own handler goes first, so that followRunFlag sees the run flag as this click
    // left it.
    runStop();
    followRunFlag(t);
  };
}

// The window is looked up among the main window's direct children, so no pointer to it is kept.
// Actions and display interval are set only when it is made: a 60 Hz screen gives 16666 µs, while
// no screen, or one under 10 Hz, leaves the interval alone.
Declenchement* openDeclenchement(Trazan& t) {
  auto* d = t.f1.findChild<Declenchement*>(QString(), Qt::FindDirectChildrenOnly);
  if (!d) {
    TriggerActions a;
    a.view = [&t] { return triggerView(t); };
    a.mode = [&t](int m) {
      setTriggerMode(t, m == 1 ? TriggerMode::normal : m == 2 ? TriggerMode::single : TriggerMode::automatic);
    };
    a.source = [&t](int c) { setTriggerSource(t, c); };
    a.falling = [&t](bool f) { setTriggerSlope(t, f ? Slope::falling : Slope::rising); };
    a.hysteresis = [&t](double v) { setTriggerHysteresis(t, v); };
    a.holdoff = [&t](double v) { setTriggerHoldoff(t, v); };
    a.pretrigger = [&t](double v) { setPretrigger(t, v); };
    a.arm = [&t] { armSingle(t); };
    a.lookTo = [&t](uint64_t frame) { lookBackTo(t, frame); };
    a.lookBy = [&t](int64_t frames) { lookBackBy(t, frames); };
    a.save = [&t] { saveScreen(t); };
    a.copy = [&t] { copyScreen(t); };
    // A window of the main window's: it goes with it.
    d = new Declenchement(&t.f1, std::move(a));
    t.trigger.changed = [d] { d->refresh(); };
    // Pictures at the display's rate.
    if (const QScreen* screen = t.f1.screen(); screen && screen->refreshRate() >= 10)
      setTriggerInterval(t, std::chrono::microseconds(static_cast<long long>(1e6 / screen->refreshRate())));
  }
  // Showing a window that is already visible does not bring it forward, hence the two calls that
  // follow.
  d->show();
  d->raise();
  d->activateWindow();
  return d;
}
