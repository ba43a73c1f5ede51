// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own options. Qt takes its own (-platform, -style, ...) out of the
// arguments when the application object is made, so the arguments are read twice:
// before it, for what must work without a display (--help, --version, a bad value),
// leaving options it does not know to Qt; after it, when whatever is still unknown is
// an error.
#include <optional>
#include <span>
#include <string>

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> input;  // --input: the input, as TRAZAN_INPUT names it
  std::optional<double> zoom;        // --zoom: how much larger the window opens
  std::optional<std::string> snapshot;  // --snapshot: the file to save the screen to, then exit
  std::optional<double> after;          // --after: seconds of acquisition before it
  std::string error;                 // what was not understood; empty when all was
};

enum class UnknownOptions { leave, refuse };

// args are argv without the program's name.
CommandLine readCommandLine(std::span<const char* const> args, UnknownOptions unknown);

// The --help text: the options, then the inputs the program can record from.
std::string usageText();
// "trazan 1.0.0": the name and version of the build.
std::string versionText();
