// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the remote commands share: a command as it runs (its unit, its client, the reply
// it makes), the readers of its arguments, the window's controls as the commands reach
// them, and every command's handler, one file of them for each part of the window.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/remote_commands.h"
#include "remote/scpi_error.h"
#include "remote/scpi_parser.h"

namespace remote {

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

// ---- Arguments (remote_arguments.cpp) -----------------------------------------------
// -109 for fewer arguments than least, -108 for more than most.
Error takes(const Command& c, std::size_t least, std::size_t most);
Error numberAt(const Command& c, std::size_t i, double& v);
Error stringAt(const Command& c, std::size_t i, std::string& s);
// ON, OFF, or a number: any but 0 is on.
Error booleanAt(const Command& c, std::size_t i, bool& on);
// The channel a header's suffix names: 1 for channel A, 2 for channel B.
Error headerChannel(const Command& c, int& channel);
// A query's CHANnel<n>, channel 1 when it names none.
Error channelArgument(const Command& c, int& channel);
// The first argument, a word of character data naming one of these patterns: its index,
// or -1.
int wordOf(const Command& c, std::initializer_list<std::string_view> patterns);
// A number within 0 and top, as the first and only argument; what says the range.
Error numberWithin(const Command& c, double top, const char* what, double& v);
// Equal to a table's value as typed in any reasonable form ("2e-4", "0.00020").
bool near(double typed, float value);

// ---- The window's controls (remote_arguments.cpp) -----------------------------------
// Channel A's controls are at base 0, channel B's at 10.
int baseOf(int channel);
const char* nameOf(int channel);
// Whether the user could work the control: it and every frame around it enabled.
bool operable(const QWidget& w);
Error switchedOff(int channel);
// A number typed into an adjustment box, then Enter: the box's own handlers apply it.
void typeIntoBox(Trazan& t, int index, double number);
// The time-base and trigger groups that rule: channel A's while it is on, channel B's
// while it is on alone; none with both off (-1).
int rulingBase(const SSFrame* a, const SSFrame* b);
std::string percentOf(float gain);
std::string onOff(VbBool v);
// Ends a recording; what its box would have said goes to the client's queue.
void endRecordingTelling(Command& c);

// ---- The main window (remote_window_commands.cpp) -----------------------------------
Error identify(Command& c);
Error reset(Command& c);
Error operationComplete(Command& c);
Error clearStatus(Command& c);
Error run(Command& c);
Error stop(Command& c);
Error timeBase(Command& c);
Error timeBaseQuery(Command& c);
Error channelDisplay(Command& c);
Error channelDisplayQuery(Command& c);
Error voltsPerDiv(Command& c);
Error voltsPerDivQuery(Command& c);
Error gain(Command& c);
Error gainQuery(Command& c);
Error offset(Command& c);
Error offsetQuery(Command& c);
Error ground(Command& c);
Error groundQuery(Command& c);
Error xy(Command& c);
Error xyQuery(Command& c);
Error triggerLevel(Command& c);
Error triggerLevelQuery(Command& c);

// ---- The trigger window (remote_trigger_commands.cpp) -------------------------------
Error single(Command& c);
Error triggerMode(Command& c);
Error triggerModeQuery(Command& c);
Error triggerSource(Command& c);
Error triggerSourceQuery(Command& c);
Error triggerSlope(Command& c);
Error triggerSlopeQuery(Command& c);
Error triggerHoldoff(Command& c);
Error triggerHoldoffQuery(Command& c);
Error triggerHysteresis(Command& c);
Error triggerHysteresisQuery(Command& c);
Error pretrigger(Command& c);
Error pretriggerQuery(Command& c);
Error triggerStatusQuery(Command& c);

// ---- The Mesures window (remote_measure_commands.cpp) -------------------------------
// Any of the :MEASure figure queries: which one, by the command's own pattern.
Error measurement(Command& c);
Error statistics(Command& c);
Error statisticsReset(Command& c);

// ---- What the screen shows, files, the system (remote_data_commands.cpp) ------------
Error readout(Command& c);
Error waveformFormat(Command& c);
Error waveformFormatQuery(Command& c);
Error waveformData(Command& c);
Error preamble(Command& c);
Error saveImage(Command& c);
Error saveCsv(Command& c);
Error recordStart(Command& c);
Error recordStop(Command& c);
Error nextError(Command& c);
Error errorCount(Command& c);
Error input(Command& c);

}  // namespace remote
