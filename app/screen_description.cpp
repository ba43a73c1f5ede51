// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screen_description.h"

#include <cmath>

#include "app/trigger_key.h"

namespace {
// Milliseconds with a decimal comma, as French is read aloud: "0,2", "1", "100".
std::string milliseconds(float seconds) {
  // Counted in whole tenths of a millisecond, so that one decimal at most is spoken: 0.0002 s
  // gives 2 and reads "0,2", 0.001 s gives 10 and reads "1". Anything finer is rounded away.
  const long tenths = std::lround(static_cast<double>(seconds) * 10000);
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10 != 0) s += "," + std::to_string(tenths % 10);
  return s;
}

// An off channel is named without its readouts, whatever its labels still hold.
std::string channel(const char* name, bool on, const Label& freq, const Label& vmax, const Label& vmin) {
  if (!on) return std::string(name) + " éteinte.";
  return std::string(name) + " : " + freq.caption() + ", " + vmax.caption() + ", " + vmin.caption() + ".";
}
}  // namespace

std::string screenDescription(const Trazan& t) {
  const F1& f = t.f1;
  std::string s = t.running ? "Acquisition en cours. " : "Acquisition arrêtée. ";
  // Channel A's time base is the one spoken, even when A is switched off.
  s += milliseconds(t.channelA.timePerDiv) + " ms par division. ";
  // What the screen shows when it is no buffer of the passes.
  if (t.trigger.settings.mode != TriggerMode::automatic) s += "Déclenchement " + triggerStatusText(t) + ". ";
  if (t.shown.origin == PictureOrigin::lookedBack) s += "Image revue en arrière. ";
  if (f.xy->value()) s += "Mode Y/X : voie B en fonction de voie A. ";
  s += channel("Voie A", f.ABselect(0).value() != 0, *f.freqA, *f.VmaxA, *f.VminA) + " ";
  s += channel("Voie B", f.ABselect(1).value() != 0, *f.freqB, *f.VmaxB, *f.VminB);
  return s;
}
