// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a command's arguments, and the window's controls as the commands reach them.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/channel_tables.h"
#include "app/box_number.h"
#include "app/recording.h"
#include "app/remote_command.h"
#include "remote/scpi_reply.h"

namespace remote {

namespace {
// 1 for channel A, 2 for channel B.
Error channelNumber(int suffix, int& channel) {
  if (suffix < 1 || suffix > 2) return {-114, "CHANnel1 (Voie A) or CHANnel2 (Voie B)"};
  channel = suffix;
  return {};
}
}  // namespace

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

void endRecordingTelling(Command& c) {
  const std::string report = endRecordingQuietly(c.t());
  if (!report.empty()) c.client.errors.push({-200, report});
}

// The first argument, a word of character data that names one of these patterns: its index, or -1.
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

// A number within 0 and top, as the first and only argument.
Error numberWithin(const Command& c, double top, const char* what, double& v) {
  if (Error e = takes(c, 1, 1); e || (e = numberAt(c, 0, v))) return e;
  if (!(v >= 0 && v <= top)) return {-222, std::string(what)};
  return {};
}

}  // namespace remote
