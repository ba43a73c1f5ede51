// SPDX-License-Identifier: GPL-3.0-or-later
// The trigger window's settings and its single shot, through the functions its own
// controls call.
#include "app/remote_command.h"
#include "app/trigger_control.h"
#include "remote/scpi_reply.h"

namespace remote {

// In the order of the words triggerMode hands to wordOf, whose result is the index here: NORMal is
// 1, and modes[1] is normal. A change to either list has to be made in the other.
constexpr TriggerMode modes[] = {TriggerMode::automatic, TriggerMode::normal, TriggerMode::single};

Error triggerMode(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const int k = wordOf(c, {"AUTO", "NORMal", "SINGle"});
  // No match is negative, so this has to come before k is used as an index.
  if (k < 0) return {-224, "AUTO, NORMal or SINGle"};
  setTriggerMode(c.t(), modes[k]);
  return {};
}

Error triggerModeQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  const TriggerMode m = triggerSettings(c.t()).mode;
  // The short forms of the words triggerMode takes, so a reply can be sent back as its argument.
  // AUTO also stands for whatever is neither normal nor single.
  c.reply = m == TriggerMode::normal ? "NORM" : m == TriggerMode::single ? "SING" : "AUTO";
  return {};
}

Error triggerSource(Command& c) {
  int channel = 0;
  if (Error e = takes(c, 1, 1); e || (e = channelArgument(c, channel))) return e;
  // The settings count sources from 0 and scripts count channels from 1: CHANnel2 is stored as 1,
  // and triggerSourceQuery adds the 1 back.
  setTriggerSource(c.t(), channel - 1);
  return {};
}

Error triggerSourceQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = "CHAN" + std::to_string(triggerSettings(c.t()).source + 1);
  return {};
}

Error triggerSlope(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const int k = wordOf(c, {"POSitive", "NEGative"});
  if (k < 0) return {-224, "POSitive (rising) or NEGative (falling)"};
  // k is 0 or 1 by now, so whatever is not POSitive is the falling edge.
  setTriggerSlope(c.t(), k == 0 ? Slope::rising : Slope::falling);
  return {};
}

Error triggerSlopeQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = triggerSettings(c.t()).slope == Slope::rising ? "POS" : "NEG";
  return {};
}

Error triggerHoldoff(Command& c) {
  double v = 0;
  // The limit is the constant and the text only describes it, so a new maxHoldoff needs new words
  // here. The same holds for the hysteresis and the pretrigger.
  if (Error e = numberWithin(c, maxHoldoff, "0 to 10 s", v)) return e;
  setTriggerHoldoff(c.t(), v);
  return {};
}

Error triggerHoldoffQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = scpi::number(triggerSettings(c.t()).holdoff);
  return {};
}

Error triggerHysteresis(Command& c) {
  double v = 0;
  if (Error e = numberWithin(c, maxHysteresis, "0 to 1 division", v)) return e;
  setTriggerHysteresis(c.t(), v);
  return {};
}

Error triggerHysteresisQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = scpi::number(triggerSettings(c.t()).hysteresis);
  return {};
}

Error pretrigger(Command& c) {
  double v = 0;
  if (Error e = numberWithin(c, maxPretrigger, "0 to 90 %", v)) return e;
  setPretrigger(c.t(), v);
  return {};
}

Error pretriggerQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = std::to_string(triggerSettings(c.t()).pretrigger);
  return {};
}

Error triggerStatusQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = triggerStatusWord(triggerStatus(c.t()));
  return {};
}

Error single(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  // The test run makes before it presses ON: with the button greyed, nothing is armed and the
  // client gets an error instead of waiting for a shot.
  if (!operable(*c.f().onoff)) return {-241, "no 16-bit stereo sound input: ON is greyed"};
  armSingle(c.t());
  return {};
}

}  // namespace remote
