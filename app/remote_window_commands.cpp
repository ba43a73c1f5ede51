// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's own controls, worked as the user works them.
#include <cfloat>
#include <cmath>

#include "app/channel_tables.h"
#include "app/handlers.h"
#include "app/remote_command.h"
#include "app/trigger_control.h"
#include "app/version.h"
#include "remote/scpi_reply.h"

namespace remote {

// --- Common commands --------------------------------------------------------------------

Error identify(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  // The four fields *IDN? is expected to give: maker, model, serial number and version. The 0
  // stands where there is no serial number.
  c.reply = std::string("Trazan,Trazan,0,") + programVersion;
  return {};
}

// The start-up settings of one channel's panel, as the window is made with them.
void startSettings(Trazan& t, int base) {
  // base is the index of the channel's first control in each group, 0 for channel A and
  // channelBIndex(0) for channel B; the rows follow it in the order of the tables.
  F1& f = t.f1;
  f.ms(base + 2).setValue(vbTrue);      // "1  ms"
  f.trigA(base + 2).setValue(vbTrue);   // " 0 Div"
  f.ddp(base + 2).setValue(vbTrue);     // "2v/Div"
  // One box per channel here, not a run of rows, so the index is 0 or 1 and not base plus a row.
  f.terre(base == 0 ? 0 : 1).setValue(vbFalse);
  // From base on come the boxes that gain and offset type into: the gain, then Dx, then Dy. Each
  // text is applied before the next one is set.
  for (int k = 0; k < static_cast<int>(adjustmentTable.size()); ++k) {
    f.reglage(base + k).setTextUtf8(adjustmentTable[static_cast<std::size_t>(k)].startText);
    applyBox(t, base + k);
  }
}

Error reset(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  Trazan& t = c.t();
  F1& f = c.f();
  endRecordingTelling(c);
  // ON is a toggle: a click while stopped would start the acquisition. The recording has been
  // ended just above, so that its report goes to the client, as in stop.
  if (t.running) f.onoff->click();
  // Before the channel boxes, because Y/X holds both channels on and B could not be left on alone.
  f.xy->setValue(vbFalse);
  // Channel B's own time base and trigger can be set only while it is on alone.
  f.ABselect(1).setValue(vbTrue);
  // B was ticked first and A is ticked again before B is cleared, so at no step are both channels
  // off. The sequence ends with A alone on.
  f.ABselect(0).setValue(vbFalse);
  startSettings(t, channelBIndex(0));
  f.ABselect(0).setValue(vbTrue);
  startSettings(t, 0);
  f.ABselect(1).setValue(vbFalse);
  // And the trigger window's, as the program starts with no option.
  const TriggerSettings start;
  // A default-made TriggerSettings holds the start values, so they are not repeated here. A
  // setting added to it needs its own call in this list.
  setTriggerMode(t, start.mode);
  setTriggerSource(t, start.source);
  setTriggerSlope(t, start.slope);
  setTriggerHysteresis(t, start.hysteresis);
  setTriggerHoldoff(t, start.holdoff);
  setPretrigger(t, start.pretrigger);
  // Only the client that sent the reset goes back to WORD; the others keep their format. Its error
  // queue stays too, since clearStatus is what empties that.
  c.client.asciiWaveform = false;
  return {};
}

Error operationComplete(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = "1";  // every command has done all it does by the time the next one is read
  return {};
}

Error clearStatus(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.client.errors.clear();
  return {};
}

// --- Acquisition ------------------------------------------------------------------------

Error run(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  if (!operable(*c.f().onoff)) return {-241, "no 16-bit stereo sound input: ON is greyed"};
  // A run while already running succeeds and does nothing, since a second click would stop it.
  if (!c.t().running) c.f().onoff->click();
  return {};
}

Error stop(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  // Already stopped is no error, and a recording is then left as it is.
  if (!c.t().running) return {};
  endRecordingTelling(c);  // its report here rather than in a box nobody may be there to close
  c.f().onoff->click();
  return {};
}

Error timeBase(Command& c) {
  double v = 0;
  if (Error e = takes(c, 1, 1); e || (e = numberAt(c, 0, v))) return e;
  // The row found in the table is also the option's place in its group: 0.001 s is row 2, so
  // ms(base + 2), the option startSettings picks. near rather than == lets a decimal number match
  // the value the table holds.
  int row = -1;
  for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k)
    if (near(v, timeBaseTable[static_cast<std::size_t>(k)].timePerDiv)) row = k;
  if (row < 0) return {-222, "0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05 or 0.1 s"};
  // The channel whose time base options rule at the moment; negative when neither does.
  const int base = rulingBase(c.f().TempscadreA, c.f().TempscadreB);
  if (base < 0) return {-221, "both channels are switched off"};
  SSOption& option = c.f().ms(base + row);
  if (!operable(option))
    return {-221, std::string(timeBaseTable[static_cast<std::size_t>(row)].caption) + " is not offered by this input"};
  option.setValue(vbTrue);
  return {};
}

Error timeBaseQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = scpi::number(c.t().channelA.timePerDiv);
  return {};
}

// --- Channels ---------------------------------------------------------------------------

// A channel's check box, "A on/off" or "Terre", ticked as the command says, if the user
// could tick it.
Error setCheckBox(Command& c, ControlGroup<SSCheck> F1::*group, Error (*greyed)(int channel)) {
  int channel = 0;
  bool on = false;
  // Channel, count and value are all checked before the box is looked at, and the chain stops at
  // the first error, so that is the one reported.
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 1, 1)) || (e = booleanAt(c, 0, on))) return e;
  SSCheck& box = (c.f().*group)(channel - 1);
  // The script may do only what the user could. Each caller passes its own reason for a greyed
  // box: Y/X for the channel's display, the channel switched off for the ground.
  if (!operable(box)) return greyed(channel);
  box.setValue(toVb(on));
  return {};
}

Error ticked(Command& c, ControlGroup<SSCheck> F1::*group) {
  int channel = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 0, 0))) return e;
  // No operable test here: a greyed box can still be read.
  c.reply = onOff((c.f().*group)(channel - 1).value());
  return {};
}

Error channelDisplay(Command& c) {
  return setCheckBox(c, &F1::ABselect, [](int) { return Error{-221, "Y/X holds both channels on"}; });
}
Error channelDisplayQuery(Command& c) { return ticked(c, &F1::ABselect); }

Error voltsPerDiv(Command& c) {
  int channel = 0;
  double v = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 1, 1)) || (e = numberAt(c, 0, v))) return e;
  // The same lookup as timeBase: 2 V/div is row 2, and so ddp(base + 2) of the channel's own
  // options.
  int row = -1;
  for (int k = 0; k < static_cast<int>(voltsTable.size()); ++k)
    if (near(v, voltsTable[static_cast<std::size_t>(k)].voltsPerDiv)) row = k;
  if (row < 0) return {-222, "0.5, 1 or 2 V/div"};
  SSOption& option = c.f().ddp(baseOf(channel) + row);
  if (!operable(option)) return switchedOff(channel);
  option.setValue(vbTrue);
  return {};
}

Error voltsPerDivQuery(Command& c) {
  int channel = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 0, 0))) return e;
  c.reply = scpi::number(channelOf(c.t(), baseOf(channel)).voltsPerDiv);
  return {};
}

Error gain(Command& c) {
  int channel = 0;
  double percent = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 1, 1)) || (e = numberAt(c, 0, percent))) return e;
  // The box takes a percentage and the gain is held as a float fraction, 30 being 0.3, so it is
  // the hundredth that must fit. Written as a negated <=, the test refuses a NaN as well, for
  // which any comparison is false.
  if (!(std::fabs(percent / 100) <= FLT_MAX)) return {-222, "a gain the Ech box can hold"};
  const int index = baseOf(channel);
  if (!operable(c.f().reglage(index))) return switchedOff(channel);
  typeIntoBox(c.t(), index, percent);
  return {};
}

Error gainQuery(Command& c) {
  int channel = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 0, 0))) return e;
  c.reply = percentOf(channelOf(c.t(), baseOf(channel)).gain);
  return {};
}

Error offset(Command& c) {
  int channel = 0;
  double shift[2] = {};
  // Both numbers are read and checked before either box is written, so a bad second one leaves the
  // first shift unchanged.
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 2, 2)) || (e = numberAt(c, 0, shift[0])) ||
                                           (e = numberAt(c, 1, shift[1])))
    return e;
  // The range is that of a 16-bit integer and is tested after rounding: 32767.4 becomes 32767 and
  // passes, 32767.6 becomes 32768 and is refused. A NaN fails both comparisons and is refused too.
  for (double s : shift)
    if (!(std::nearbyint(s) >= -32768 && std::nearbyint(s) <= 32767)) return {-222, "-32768 to 32767 units"};
  // The gain's box is at the channel's base; Dx comes next and Dy after it.
  const int index = baseOf(channel) + 1;
  if (!operable(c.f().reglage(index))) return switchedOff(channel);
  typeIntoBox(c.t(), index, shift[0]);
  typeIntoBox(c.t(), index + 1, shift[1]);
  return {};
}

Error offsetQuery(Command& c) {
  int channel = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 0, 0))) return e;
  const ChannelSettings& s = channelOf(c.t(), baseOf(channel));
  c.reply = std::to_string(s.shiftX) + "," + std::to_string(s.shiftY);
  return {};
}

Error ground(Command& c) { return setCheckBox(c, &F1::terre, switchedOff); }
Error groundQuery(Command& c) { return ticked(c, &F1::terre); }

Error xy(Command& c) {
  bool on = false;
  if (Error e = takes(c, 1, 1); e || (e = booleanAt(c, 0, on))) return e;
  c.f().xy->setValue(toVb(on));
  return {};
}

Error xyQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = onOff(c.f().xy->value());
  return {};
}

// --- The Trigger options ----------------------------------------------------------------

// The options' rows by what a script says: OFF, 2, 0 or -2 divisions.
constexpr const char* levelWords[] = {"OFF", "2", "0", "-2"};

// The Trigger options the trigger listens to: in Auto those that rule (channel A's while
// it is on, channel B's while it is on alone); in Normal and single shot the source
// channel's. -1: none.
int triggerBase(Command& c) {
  if (triggerSettings(c.t()).mode == TriggerMode::automatic) return rulingBase(c.f().TrigCadreA, c.f().TrigCadreB);
  // The source counts from 0 and baseOf takes a channel from 1. This way gives no -1: a source
  // channel that is off is caught by the caller's operable test.
  return baseOf(triggerSettings(c.t()).source + 1);
}

Error triggerLevel(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const scpi::Data& d = c.data()[0];
  // Rows in the order of levelWords, which are also the options' places: -2 is row 3, so
  // trigA(base + 3). The numbers must be exact; 1.9 is refused, not rounded.
  int row = -1;
  if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "OFF")) row = 0;
  if (d.kind == scpi::DataKind::number && d.number == 2) row = 1;
  if (d.kind == scpi::DataKind::number && d.number == 0) row = 2;
  if (d.kind == scpi::DataKind::number && d.number == -2) row = 3;
  if (row < 0) return {-224, "2, 0 or -2 divisions, or OFF"};
  const int base = triggerBase(c);
  if (base < 0) return {-221, "both channels are switched off"};
  SSOption& option = c.f().trigA(base + row);
  if (!operable(option))
    return {-221, base == 0 ? "Voie A is switched off" : "Voie B's Trigger options are greyed: it follows Voie A's"};
  option.setValue(vbTrue);
  return {};
}

Error triggerLevelQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  // With both channels off triggerBase gives -1, which is no index; channel A's level is reported
  // then.
  const int16_t level = channelOf(c.t(), std::max(0, triggerBase(c))).triggerLevel;
  // The row found in triggerTable indexes levelWords, so the two need the same order and length. A
  // level in no row would leave the reply empty.
  for (std::size_t k = 0; k < triggerTable.size(); ++k)
    if (triggerTable[k].triggerLevel == level) c.reply = levelWords[k];
  return {};
}

}  // namespace remote
