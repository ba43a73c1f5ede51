// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remote_commands.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/box_number.h"
#include "app/channel_tables.h"
#include "app/handlers.h"
#include "app/keep_picture.h"
#include "app/picture_points.h"
#include "app/recording.h"
#include "app/trigger_control.h"
#include "app/version.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/save_dialog.h"
#include "remote/listen_folder.h"
#include "remote/scpi_parser.h"
#include "remote/scpi_reply.h"
#include "scope/labels.h"

namespace {

using scpi::Error;

struct Command {
  RemoteWorld& w;
  RemoteClient& client;
  const scpi::Unit& unit;
  std::string reply;  // a query's

  Trazan& t() { return w.t; }
  F1& f() { return w.t.f1; }
  const std::vector<scpi::Data>& data() const { return unit.data; }
};

using Handler = Error (*)(Command&);

// --- Arguments --------------------------------------------------------------------------

Error takes(const Command& c, std::size_t least, std::size_t most) {
  if (c.data().size() < least) return {-109, std::to_string(least) + (least == 1 ? " argument" : " arguments")};
  if (c.data().size() > most) return {-108, most == 0 ? "none taken" : std::to_string(most) + " at most"};
  return {};
}

Error numberAt(const Command& c, std::size_t i, double& v) {
  const scpi::Data& d = c.data()[i];
  if (d.kind != scpi::DataKind::number) return {-104, "a number"};
  v = d.number;
  return {};
}

Error stringAt(const Command& c, std::size_t i, std::string& s) {
  const scpi::Data& d = c.data()[i];
  if (d.kind != scpi::DataKind::string) return {-104, "a file name in quotes"};
  s = d.text;
  return {};
}

// ON, OFF, or a number: any but 0 is on.
Error booleanAt(const Command& c, std::size_t i, bool& on) {
  const scpi::Data& d = c.data()[i];
  if (d.kind == scpi::DataKind::number) {
    on = std::nearbyint(d.number) != 0;
    return {};
  }
  if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "ON")) on = true;
  else if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "OFF")) on = false;
  else return {-224, "ON, OFF, 1 or 0"};
  return {};
}

// 1 for channel A, 2 for channel B.
Error channelNumber(int suffix, int& channel) {
  if (suffix < 1 || suffix > 2) return {-114, "CHANnel1 (Voie A) or CHANnel2 (Voie B)"};
  channel = suffix;
  return {};
}

Error headerChannel(const Command& c, int& channel) { return channelNumber(c.unit.suffixes.at(0), channel); }

// A query's CHANnel<n>, channel 1 when it names none.
Error channelArgument(const Command& c, int& channel) {
  if (Error e = takes(c, 0, 1)) return e;
  if (c.data().empty()) {
    channel = 1;
    return {};
  }
  int suffix = 0;
  const scpi::Data& d = c.data()[0];
  if (d.kind != scpi::DataKind::word || !scpi::isMnemonic(d.text, "CHANnel#", &suffix))
    return {-224, "CHANnel1 or CHANnel2"};
  return channelNumber(suffix, channel);
}

// Equal to a table's value as typed in any reasonable form ("2e-4", "0.00020").
bool near(double typed, float value) {
  return std::fabs(typed - static_cast<double>(value)) <= 1e-6 * std::fabs(static_cast<double>(value));
}

// --- The window's controls --------------------------------------------------------------

// Channel A's controls are at base 0, channel B's at 10.
int baseOf(int channel) { return channel == 1 ? 0 : channelBIndex(0); }
const char* nameOf(int channel) { return channel == 1 ? "Voie A" : "Voie B"; }

// Whether the user could work the control: it and every frame around it enabled.
bool operable(const QWidget& w) { return w.isEnabled(); }

Error switchedOff(int channel) { return {-221, std::string(nameOf(channel)) + " is switched off"}; }

// A number typed into an adjustment box, then Enter: the box's own handlers apply it.
void typeIntoBox(Trazan& t, int index, double number) {
  TextBox& box = t.f1.reglage(index);
  box.setTextUtf8(plainDecimal(number));
  if (box.onKeyPress) box.onKeyPress(vk::enter);
}

// The time-base and trigger groups that rule: channel A's while it is on, channel B's
// while it is on alone; none with both off (-1).
int rulingBase(const SSFrame* a, const SSFrame* b) {
  if (operable(*a)) return 0;
  if (operable(*b)) return channelBIndex(0);
  return -1;
}

std::string percentOf(float gain) {
  // A float's own digits, about seven: 0.97f is 97, not 97.0000029.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(gain) * 100);
  return scpi::number(std::strtod(buf, nullptr));
}

std::string onOff(VbBool v) { return v ? "1" : "0"; }

// --- Common commands --------------------------------------------------------------------

Error identify(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = std::string("Trazan,Trazan,0,") + programVersion;
  return {};
}

// The start-up settings of one channel's panel, as the window is made with them.
void startSettings(Trazan& t, int base) {
  F1& f = t.f1;
  f.ms(base + 2).setValue(vbTrue);      // "1  ms"
  f.trigA(base + 2).setValue(vbTrue);   // " 0 Div"
  f.ddp(base + 2).setValue(vbTrue);     // "2v/Div"
  f.terre(base == 0 ? 0 : 1).setValue(vbFalse);
  for (int k = 0; k < static_cast<int>(adjustmentTable.size()); ++k) {
    f.reglage(base + k).setTextUtf8(adjustmentTable[static_cast<std::size_t>(k)].startText);
    applyBox(t, base + k);
  }
}

void endRecordingTelling(Command& c) {
  const std::string report = endRecordingQuietly(c.t());
  if (!report.empty()) c.client.errors.push({-200, report});
}

Error reset(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  Trazan& t = c.t();
  F1& f = c.f();
  endRecordingTelling(c);
  if (t.running) f.onoff->click();
  f.xy->setValue(vbFalse);
  // Channel B's own time base and trigger can be set only while it is on alone.
  f.ABselect(1).setValue(vbTrue);
  f.ABselect(0).setValue(vbFalse);
  startSettings(t, channelBIndex(0));
  f.ABselect(0).setValue(vbTrue);
  startSettings(t, 0);
  f.ABselect(1).setValue(vbFalse);
  // And the trigger window's, as the program starts with no option.
  const TriggerSettings start;
  setTriggerMode(t, start.mode);
  setTriggerSource(t, start.source);
  setTriggerSlope(t, start.slope);
  setTriggerHysteresis(t, start.hysteresis);
  setTriggerHoldoff(t, start.holdoff);
  setPretrigger(t, start.pretrigger);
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
  if (!c.t().running) c.f().onoff->click();
  return {};
}

Error stop(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  if (!c.t().running) return {};
  endRecordingTelling(c);  // its report here rather than in a box nobody may be there to close
  c.f().onoff->click();
  return {};
}

Error timeBase(Command& c) {
  double v = 0;
  if (Error e = takes(c, 1, 1); e || (e = numberAt(c, 0, v))) return e;
  int row = -1;
  for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k)
    if (near(v, timeBaseTable[static_cast<std::size_t>(k)].timePerDiv)) row = k;
  if (row < 0) return {-222, "0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05 or 0.1 s"};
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
Error tick(Command& c, ControlGroup<SSCheck> F1::*group, Error (*greyed)(int channel)) {
  int channel = 0;
  bool on = false;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 1, 1)) || (e = booleanAt(c, 0, on))) return e;
  SSCheck& box = (c.f().*group)(channel - 1);
  if (!operable(box)) return greyed(channel);
  box.setValue(toVb(on));
  return {};
}

Error ticked(Command& c, ControlGroup<SSCheck> F1::*group) {
  int channel = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 0, 0))) return e;
  c.reply = onOff((c.f().*group)(channel - 1).value());
  return {};
}

Error channelDisplay(Command& c) {
  return tick(c, &F1::ABselect, [](int) { return Error{-221, "Y/X holds both channels on"}; });
}
Error channelDisplayQuery(Command& c) { return ticked(c, &F1::ABselect); }

Error voltsPerDiv(Command& c) {
  int channel = 0;
  double v = 0;
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 1, 1)) || (e = numberAt(c, 0, v))) return e;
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
  if (Error e = headerChannel(c, channel); e || (e = takes(c, 2, 2)) || (e = numberAt(c, 0, shift[0])) ||
                                           (e = numberAt(c, 1, shift[1])))
    return e;
  for (double s : shift)
    if (!(std::nearbyint(s) >= -32768 && std::nearbyint(s) <= 32767)) return {-222, "-32768 to 32767 units"};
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

Error ground(Command& c) { return tick(c, &F1::terre, switchedOff); }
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

// --- Trigger ----------------------------------------------------------------------------

// The options' rows by what a script says: OFF, 2, 0 or -2 divisions.
constexpr const char* levelWords[] = {"OFF", "2", "0", "-2"};

// The Trigger options the trigger listens to: in Auto those that rule (channel A's while
// it is on, channel B's while it is on alone); in Normal and single shot the source
// channel's. -1: none.
int triggerBase(Command& c) {
  if (triggerSettings(c.t()).mode == TriggerMode::automatic) return rulingBase(c.f().TrigCadreA, c.f().TrigCadreB);
  return baseOf(triggerSettings(c.t()).source + 1);
}

Error triggerLevel(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const scpi::Data& d = c.data()[0];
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
  const int16_t level = channelOf(c.t(), std::max(0, triggerBase(c))).triggerLevel;
  for (std::size_t k = 0; k < triggerTable.size(); ++k)
    if (triggerTable[k].triggerLevel == level) c.reply = levelWords[k];
  return {};
}

// A word of character data that names one of these patterns: its index, or -1.
int wordOf(const Command& c, std::initializer_list<std::string_view> patterns) {
  const scpi::Data& d = c.data()[0];
  if (d.kind != scpi::DataKind::word) return -1;
  int k = 0;
  for (std::string_view p : patterns) {
    if (scpi::isMnemonic(d.text, p)) return k;
    ++k;
  }
  return -1;
}

constexpr TriggerMode modes[] = {TriggerMode::automatic, TriggerMode::normal, TriggerMode::single};

Error triggerMode(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const int k = wordOf(c, {"AUTO", "NORMal", "SINGle"});
  if (k < 0) return {-224, "AUTO, NORMal or SINGle"};
  setTriggerMode(c.t(), modes[k]);
  return {};
}

Error triggerModeQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  const TriggerMode m = triggerSettings(c.t()).mode;
  c.reply = m == TriggerMode::normal ? "NORM" : m == TriggerMode::single ? "SING" : "AUTO";
  return {};
}

Error triggerSource(Command& c) {
  int channel = 0;
  if (Error e = takes(c, 1, 1); e || (e = channelArgument(c, channel))) return e;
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
  setTriggerSlope(c.t(), k == 0 ? Slope::rising : Slope::falling);
  return {};
}

Error triggerSlopeQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = triggerSettings(c.t()).slope == Slope::rising ? "POS" : "NEG";
  return {};
}

// A number within 0 and top, for a setting of the trigger window.
Error numberWithin(const Command& c, double top, const char* what, double& v) {
  if (Error e = takes(c, 1, 1); e || (e = numberAt(c, 0, v))) return e;
  if (!(v >= 0 && v <= top)) return {-222, std::string(what)};
  return {};
}

Error triggerHoldoff(Command& c) {
  double v = 0;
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
  if (!operable(*c.f().onoff)) return {-241, "no 16-bit stereo sound input: ON is greyed"};
  armSingle(c.t());
  return {};
}

// --- Readouts and waveforms -------------------------------------------------------------

Error readout(Command& c) {
  int channel = 0;
  if (Error e = channelArgument(c, channel)) return e;
  const F1& f = c.f();
  const Label* labels[3] = {f.freqA, f.VmaxA, f.VminA};
  if (channel == 2) {
    labels[0] = f.freqB;
    labels[1] = f.VmaxB;
    labels[2] = f.VminB;
  }
  for (const Label* l : labels) c.reply += (c.reply.empty() ? "" : ",") + scpi::quoted(l->caption());
  return {};
}

Error waveformFormat(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const scpi::Data& d = c.data()[0];
  if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "WORD")) c.client.asciiWaveform = false;
  else if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "ASCii")) c.client.asciiWaveform = true;
  else return {-224, "WORD or ASCii"};
  return {};
}

Error waveformFormatQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = c.client.asciiWaveform ? "ASC" : "WORD";
  return {};
}

// The channel's trace in the picture on the screen.
Error shownTrace(Command& c, PicturePoints& p, const PictureTrace*& trace) {
  int channel = 0;
  if (Error e = channelArgument(c, channel)) return e;
  p = picturePoints(c.t().shown);
  if (p.points == 0) return {-230, "nothing has been on the screen yet: :RUN first"};
  trace = channel == 1 ? &p.a : &p.b;
  if (!trace->shown) return {-221, std::string(nameOf(channel)) + " is not on the screen"};
  return {};
}

Error waveformData(Command& c) {
  PicturePoints p;
  const PictureTrace* trace = nullptr;
  if (Error e = shownTrace(c, p, trace)) return e;
  if (c.client.asciiWaveform) {
    for (int i = 0; i < p.points; ++i)
      c.reply += (i ? "," : "") + scpi::number(volts(trace->raw[static_cast<std::size_t>(i)], trace->voltsPerDiv));
    return {};
  }
  std::string bytes;
  for (int i = 0; i < p.points; ++i) {
    const auto v = static_cast<uint16_t>(trace->raw[static_cast<std::size_t>(i)]);
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  }
  c.reply = scpi::definiteBlock(bytes);
  return {};
}

Error preamble(Command& c) {
  PicturePoints p;
  const PictureTrace* trace = nullptr;
  if (Error e = shownTrace(c, p, trace)) return e;
  c.reply = std::to_string(p.points) + "," + std::to_string(c.t().shown.sampleRate) + "," +
            scpi::number(volts(1, trace->voltsPerDiv));
  return {};
}

// --- Files ------------------------------------------------------------------------------

// The name of a file for the folder, with one of these extensions.
Error fileName(Command& c, std::initializer_list<std::string_view> extensions, std::string& name) {
  if (Error e = takes(c, 1, 1); e || (e = stringAt(c, 0, name))) return e;
  if (const std::string why = c.w.folder.refusal(name); !why.empty()) return {-257, name + ": " + why};
  const std::string ext = extensionOf(name);
  std::string wanted;
  for (std::string_view x : extensions) {
    if (ext == x) return {};
    wanted += (wanted.empty() ? "." : " or .") + std::string(x);
  }
  return {-257, name + ": a name ending in " + wanted};
}

Error saveScreenFile(Command& c, std::initializer_list<std::string_view> extensions) {
  std::string name, why;
  if (Error e = fileName(c, extensions, name)) return e;
  const std::optional<std::string> bytes = screenFile(c.t(), name, why);
  if (!bytes) return {-200, name + ": " + why};
  why = replaceFileAt(c.w.folder.fd(), name, *bytes);
  if (!why.empty()) return {-250, name + ": " + why};
  return {};
}

Error saveImage(Command& c) { return saveScreenFile(c, {"png", "svg"}); }
Error saveCsv(Command& c) { return saveScreenFile(c, {"csv"}); }

Error recordStart(Command& c) {
  std::string name;
  if (Error e = fileName(c, {"wav"}, name)) return e;
  Trazan& t = c.t();
  if (t.recording.recorder) return {-221, "a recording is in progress: :RECord:STOP first"};
  if (!tapOf(t) || !ownEnabled(t.f1.onoff)) return {-241, "no sound input to record"};
  TapRecorder::Options options;
  options.followLinks = false;  // what was checked above stays what is opened
  startRecording(t, c.w.folder.path() + "/" + name, options);
  return {};
}

Error recordStop(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  endRecordingTelling(c);
  return {};
}

// --- System -----------------------------------------------------------------------------

Error nextError(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = c.client.errors.pop();
  return {};
}

Error errorCount(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = std::to_string(c.client.errors.size());
  return {};
}

Error input(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  const char* name = c.t().capture.waveInCaps.szPname;
  const std::size_t length = strnlen(name, sizeof c.t().capture.waveInCaps.szPname);
  c.reply = scpi::quoted(c.w.input) + "," + scpi::quoted(std::string_view(name, length));
  return {};
}

// --- The table --------------------------------------------------------------------------

struct Row {
  std::string_view pattern;
  Handler set;
  Handler query;
};

constexpr Row rows[] = {
    {"*IDN", nullptr, identify},
    {"*RST", reset, nullptr},
    {"*OPC", nullptr, operationComplete},
    {"*CLS", clearStatus, nullptr},
    {"RUN", run, nullptr},
    {"STOP", stop, nullptr},
    {"SINGle", single, nullptr},
    {"TIMebase:SCALe", timeBase, timeBaseQuery},
    {"CHANnel#:DISPlay", channelDisplay, channelDisplayQuery},
    {"CHANnel#:SCALe", voltsPerDiv, voltsPerDivQuery},
    {"CHANnel#:GAIN", gain, gainQuery},
    {"CHANnel#:OFFSet", offset, offsetQuery},
    {"CHANnel#:GROUnd", ground, groundQuery},
    {"DISPlay:XY", xy, xyQuery},
    {"TRIGger:LEVel", triggerLevel, triggerLevelQuery},
    {"TRIGger:MODE", triggerMode, triggerModeQuery},
    {"TRIGger:SOURce", triggerSource, triggerSourceQuery},
    {"TRIGger:SLOPe", triggerSlope, triggerSlopeQuery},
    {"TRIGger:HOLDoff", triggerHoldoff, triggerHoldoffQuery},
    {"TRIGger:HYSTeresis", triggerHysteresis, triggerHysteresisQuery},
    {"TRIGger:PRETrigger", pretrigger, pretriggerQuery},
    {"TRIGger:STATus", nullptr, triggerStatusQuery},
    {"MEASure:READout", nullptr, readout},
    {"WAVeform:FORMat", waveformFormat, waveformFormatQuery},
    {"WAVeform:DATA", nullptr, waveformData},
    {"WAVeform:PREamble", nullptr, preamble},
    {"SAVE:IMAGe", saveImage, nullptr},
    {"SAVE:CSV", saveCsv, nullptr},
    {"RECord:STARt", recordStart, nullptr},
    {"RECord:STOP", recordStop, nullptr},
    {"SYSTem:ERRor[:NEXT]", nullptr, nextError},
    {"SYSTem:ERRor:COUNt", nullptr, errorCount},
    {"SYSTem:INPut", nullptr, input},
};

const std::vector<std::string_view>& patterns() {
  static const std::vector<std::string_view> made = [] {
    std::vector<std::string_view> p;
    for (const Row& r : rows) p.push_back(r.pattern);
    return p;
  }();
  return made;
}

const scpi::CommandTable& table() {
  static const scpi::CommandTable made(patterns());
  return made;
}

}  // namespace

std::string runRemoteLine(RemoteWorld& w, RemoteClient& client, std::string_view line) {
  scpi::MessageReader reader(table(), line);
  scpi::Unit unit;
  Error error;
  std::string replies;
  while (reader.next(unit, error)) {
    const Row& row = rows[unit.command];
    const Handler handler = unit.query ? row.query : row.set;
    if (!handler) {
      error = {-113, table().longHeader(unit.command, unit.suffixes) + (unit.query ? "?: no query" : ": a query only")};
      break;
    }
    Command c{w, client, unit, {}};
    error = handler(c);
    if (error) break;
    if (!unit.query) continue;
    if (replies.size() + 1 + c.reply.size() > w.longestReply) {
      error = {-223, "the replies of a line come to " + std::to_string(w.longestReply) + " bytes at most"};
      replies.clear();
      break;
    }
    replies += (replies.empty() ? "" : ";") + c.reply;
  }
  if (error) client.errors.push(std::move(error));
  return replies;
}

std::span<const std::string_view> remotePatterns() { return patterns(); }

std::span<const std::string> remoteHeaders() {
  static const std::vector<std::string> headers = [] {
    std::vector<std::string> h;
    for (const Row& r : rows) {
      std::string s = r.pattern.starts_with('*') ? "" : ":";
      for (char ch : r.pattern) s += ch == '#' ? std::string("<n>") : std::string(1, ch);
      s += r.set && r.query ? "[?]" : r.query ? "?" : "";
      h.push_back(s);
    }
    return h;
  }();
  return headers;
}
