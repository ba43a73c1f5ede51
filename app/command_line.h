// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own options, read before the application object exists, so that a bad
// option, --help and --version need no display. Qt's own options (-platform, -style,
// ...) are known here by name too: they are let through for Qt to take, with their
// values, and anything else is refused.
//
// Adding an option is one row of the table in command_line.cpp: --help, the manuals
// and the README's check follow it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> input;  // --input: the input, as TRAZAN_INPUT names it
  std::optional<double> zoom;        // --zoom: how much larger the window opens
  std::optional<std::string> snapshot;  // --snapshot: the file to save the screen to, then exit
  std::optional<double> after;          // --after: seconds of acquisition before it
  std::optional<std::string> trigger;   // --trigger: auto, normal or single
  std::optional<double> pretrigger;     // --pretrigger: percent of the picture before the edge
  std::optional<double> holdoff;        // --holdoff: seconds
  // --measure: the figures to print as they come (measureTable()'s keys, in the order
  // given; all of them when the option names none)
  std::optional<std::vector<std::string>> measure;
  std::optional<double> every;          // --every: seconds between lines, not one a picture
  std::optional<double> measureFor;     // --for: seconds, then the program ends
  bool measureJson = false;             // --measure-format=json
  std::optional<uint16_t> listen;             // --listen: the command socket's port (0: any free one)
  std::optional<std::string> listenAddress;   // --listen-address: where, beyond the loopback
  std::optional<std::string> listenFolder;    // --listen-folder: where its commands may write
  std::string error;                 // what was not understood; empty when all was
};

// args are argv without the program's name.
CommandLine readCommandLine(std::span<const char* const> args);

enum class Option {
  help,
  version,
  input,
  zoom,
  snapshot,
  after,
  trigger,
  pretrigger,
  holdoff,
  measure,
  every,
  measureFor,
  measureFormat,
  listen,
  listenAddress,
  listenFolder,
};

// An option in one language: the word for its value ("FACTOR"; empty: it takes none)
// and one line about it that uses that word.
struct OptionWords {
  std::string_view value;
  std::string_view help;
};

struct OptionRow {
  std::string_view name;  // "--zoom"
  Option option;
  OptionWords english;  // --help, the README, the English manual
  OptionWords french;   // the French manual
  bool valueOptional = false;  // its value only after "=": "--measure" or "--measure=LIST"
};

std::span<const OptionRow> commandLineOptions();
// How the option is written with the words for its value: "--zoom=FACTOR",
// "--measure[=LIST]", "--help".
std::string optionForm(const OptionRow& row, const OptionWords& words);

// What the environment sets when the command line does not, as the manuals list it.
struct EnvironmentRow {
  std::string_view name;  // "TRAZAN_ZOOM"
  OptionWords english, french;
};
std::span<const EnvironmentRow> environmentVariables();

struct ExitStatusRow {
  int status;
  std::string_view english, french;
};
std::span<const ExitStatusRow> exitStatuses();

// The port the command socket takes when --listen names none.
inline constexpr uint16_t defaultListenPort = 5025;

// The options that print something and end the program at once (--help, --version).
bool endsAtOnce(const OptionRow& row);

// The --help text: the options, the inputs the program can record from, the environment,
// the main window's keys and the exit statuses.
std::string usageText();
// "trazan 1.0.0": the name and version of the build.
std::string versionText();
