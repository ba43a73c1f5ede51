// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "app/shortcuts.h"
#include "app/version.h"
#include "platform/wavein/input_registry.h"
#include "platform/widgets/zoom.h"

namespace {

enum class Option { help, version, input, zoom, snapshot, after };

struct OptionRow {
  std::string_view name;
  std::string_view value;  // what follows "=", as the help writes it; empty: nothing
  std::string_view help;
  Option option;
};

// A developer option handled in a file of its own gets a row here too, so that it is
// not refused as unknown.
constexpr OptionRow optionTable[] = {
    {"--input", "INPUT", "record from INPUT (see below); overrides TRAZAN_INPUT", Option::input},
    {"--zoom", "FACTOR", "open the window FACTOR times its size (1 or more)", Option::zoom},
    {"--snapshot", "FILE", "acquire, save the screen to FILE (.png, .svg or .csv) and exit", Option::snapshot},
    {"--after", "SECONDS", "with --snapshot: save what the screen shows after SECONDS (default 1)", Option::after},
    {"--help", "", "show this help and exit", Option::help},
    {"--version", "", "show the name and version and exit", Option::version},
};

const OptionRow* rowOf(std::string_view name) {
  for (const OptionRow& r : optionTable)
    if (r.name == name) return &r;
  return nullptr;
}

// Seconds as typed, "1.5" or "1,5": 0 up to a day.
std::optional<double> snapshotDelay(std::string_view text) {
  const std::optional<double> s = parseZoom(text);
  return s && *s >= 0 && *s <= 86400 ? s : std::nullopt;
}

bool snapshotFormat(std::string_view path) {
  const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return ext == "png" || ext == "svg" || ext == "csv";
}

std::optional<double> zoomFactor(std::string_view text) {
  const std::optional<double> f = parseZoom(text);
  return f && *f > 0 ? f : std::nullopt;
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> args, UnknownOptions unknown) {
  CommandLine c;
  const auto fail = [&c](std::string message) {
    if (c.error.empty()) c.error = std::move(message);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const OptionRow* row = arg.starts_with("--") ? rowOf(name) : nullptr;
    if (!row) {
      // An option of Qt's, or a word following one, as far as this pass can tell.
      if (unknown == UnknownOptions::refuse)
        fail(arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                  : "unexpected argument '" + std::string(arg) + "'");
      continue;
    }
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos)
      value = arg.substr(eq + 1);
    else if (!row->value.empty() && i + 1 < args.size())
      value = args[++i];
    if (row->value.empty() && value) {
      fail(std::string(row->name) + " takes no value");
      continue;
    }
    if (!row->value.empty() && !value) {
      fail(std::string(row->name) + " needs a value: " + std::string(row->name) + "=" + std::string(row->value));
      continue;
    }
    switch (row->option) {
      case Option::help: c.help = true; break;
      case Option::version: c.version = true; break;
      case Option::input: c.input = std::string(*value); break;
      case Option::zoom:
        c.zoom = zoomFactor(*value);
        if (!c.zoom) fail("--zoom needs a number above 0, not '" + std::string(*value) + "'");
        break;
      case Option::snapshot:
        c.snapshot = std::string(*value);
        if (!snapshotFormat(*value)) fail("--snapshot needs a file ending in .png, .svg or .csv, not '" + *c.snapshot + "'");
        break;
      case Option::after:
        c.after = snapshotDelay(*value);
        if (!c.after) fail("--after needs a number of seconds from 0 to 86400, not '" + std::string(*value) + "'");
        break;
    }
  }
  if (c.after && !c.snapshot) fail("--after goes with --snapshot");
  return c;
}

std::string usageText() {
  std::string s = "Usage: " + std::string(programName) +
                  " [OPTION]...\n"
                  "Two-channel oscilloscope on the sound card's stereo input.\n\n";
  const auto line = [&s](std::string left, std::string_view help) {
    left.resize(std::max<std::size_t>(left.size() + 2, 20), ' ');
    s += "  " + left + std::string(help) + "\n";
  };
  for (const OptionRow& r : optionTable)
    line(std::string(r.name) + (r.value.empty() ? "" : "=" + std::string(r.value)), r.help);
  s += "\nQt's own options (-platform NAME, -style NAME, ...) are accepted too.\n\nInputs:\n";
  for (const InputKind& k : inputKinds()) line(inputForm(k), k.help);
  s += "\nKeys of the main window:\n";
  for (const ShortcutRow& r : mainWindowShortcuts()) line(std::string(r.keys), r.english);
  s += "\nExit status: 0 when the window is closed, 1 after an error box (with --snapshot: when\n"
       "the snapshot was not saved), 2 on a bad option.\n";
  return s;
}

std::string versionText() { return std::string(programName) + " " + programVersion + "\n"; }
