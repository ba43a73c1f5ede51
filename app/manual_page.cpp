// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/manual_page.h"

#include <array>
#include <cctype>

#include "app/command_line.h"
#include "app/shortcuts.h"
#include "platform/wavein/input_registry.h"

namespace {

// Builds a manual page from a hand-written template: renderManualPage copies ordinary lines
// through and swaps each marker line for what section returns for the name after it. Apart from
// the synopsis, which writes its own lines, sections are table rows passed through entry, a roff
// heading above a help text that roffSentence has escaped. Nothing is kept between calls. A bad
// template gives back only an error, never half a page.
constexpr std::string_view marker = ".\\\" trazan:";

// Bytes of UTF-8 sequences count as letters, so "ENTRÉE" is one word.
bool wordByte(char c) {
  // std::isalnum is undefined for a negative value, which a byte of "É" is wherever char is
  // signed, hence the cast.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

// A name in a macro's argument: only its dashes need escaping.
std::string roffName(std::string_view name) {
  // "--help" becomes "\-\-help", which troff prints as minus signs that can be copied into a
  // shell.
  std::string s;
  for (char c : name) s += c == '-' ? std::string("\\-") : std::string(1, c);
  return s;
}

// .BI and .BR alternate two fonts over their arguments and join them without spaces: "--x" with
// value "N" reads --x=N, or --x[=N] when optional. The optional form needs italics as a third
// font, so it switches inline with \fI and \fR. Callers set `optional` only with a value, or the
// brackets would be empty.
std::string optionHeading(std::string_view name, std::string_view value, bool optional = false) {
  if (optional) return ".BR " + roffName(name) + " [=\\fI" + std::string(value) + "\\fR]\n";
  return value.empty() ? ".B " + roffName(name) + "\n"
                       : ".BI " + roffName(name) + "= " + std::string(value) + "\n";
}

// .TP takes the one line after it as the tag and indents what follows, so a heading must be
// exactly one line and end with its newline.
std::string entry(const std::string& heading, std::string_view text, std::string_view italic) {
  return ".TP\n" + heading + roffSentence(text, italic) + "\n";
}

std::string synopsis(Language language) {
  std::string s = ".B trazan\n", ending;
  for (const OptionRow& r : commandLineOptions()) {
    const std::string_view value = language == Language::english ? r.english.value : r.french.value;
    // Options that end the program at once can't be combined with the rest, so they are gathered
    // for a second command line. The quoted bar falls on .BR's roman turns, between bold names.
    if (endsAtOnce(r)) {
      ending += (ending.empty() ? "" : " \" | \" ") + roffName(r.name);
      continue;
    }
    // The value is glued to the option's name, without a space, so that both stay in the bold
    // argument of .RB and the closing bracket gets the roman one.
    const std::string v = value.empty() ? "" : "=\\fI" + std::string(value) + "\\fR";
    s += ".RB [ " + roffName(r.name) + (r.valueOptional && !v.empty() ? "\\fR[" + v + "]" : v) + " ]\n";
  }
  // The quotes keep the words together as one argument; unquoted, .RI would change font between
  // them and drop the spaces.
  s += language == Language::english ? ".RI [ \"Qt options\" ]\n" : ".RI [ \"options de Qt\" ]\n";
  if (!ending.empty()) s += ".br\n.B trazan\n.BR " + ending + "\n";
  return s;
}

std::string section(std::string_view name, Language language) {
  const bool en = language == Language::english;
  std::string s;
  if (name == "synopsis") return synopsis(language);
  if (name == "options") {
    for (const OptionRow& r : commandLineOptions()) {
      const OptionWords& w = en ? r.english : r.french;
      // An option marked as taking an optional value but with no word for it gets the plain
      // heading.
      s += entry(optionHeading(r.name, w.value, r.valueOptional && !w.value.empty()), w.help, w.value);
    }
  } else if (name == "inputs") {
    for (const InputKind& k : inputKinds()) {
      const InputWords& w = en ? k.english : k.french;
      std::string heading;
      if (w.argument.empty())
        heading = ".B " + std::string(k.name) + "\n";
      else if (k.argumentRequired)
        heading = ".BI " + std::string(k.name) + ": " + std::string(w.argument) + "\n";
      else
        heading = ".BR " + std::string(k.name) + " [ :\\fI" + std::string(w.argument) + "\\fR ]\n";
      s += entry(heading, w.help, w.argument);
    }
  } else if (name == "environment") {
    for (const EnvironmentRow& e : environmentVariables()) {
      const OptionWords& w = en ? e.english : e.french;
      s += entry(optionHeading(e.name, w.value), w.help, w.value);
    }
  } else if (name == "keys") {
    for (const ShortcutRow& k : mainWindowShortcuts())
      s += entry(".B " + std::string(k.keys) + "\n", en ? k.english : k.french, {});
  } else if (name == "exit-status") {
    for (const ExitStatusRow& e : exitStatuses())
      s += entry(".B " + std::to_string(e.status) + "\n", en ? e.english : e.french, {});
  } else {
    // renderManualPage checks names against sectionNames first, so this is reached only by a name
    // listed there without a branch here.
    return {};
  }
  return s;
}

// Keep in step with the branches of section: a name only here would render as nothing, and one
// only there would be refused as unknown. Each name added here also becomes compulsory in every
// template.
constexpr std::array<std::string_view, 6> sectionNames = {"synopsis",    "options", "inputs",
                                                          "environment", "keys",    "exit-status"};

}  // namespace

std::string roffSentence(std::string_view text, std::string_view italic) {
  std::string s;
  // The index moves by the whole placeholder after a match and by one byte otherwise.
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool wordStart = i == 0 || !wordByte(text[i - 1]);
    // Only a whole word matches: "PATH" is set in italics in "to PATH," but not in "PATHS". It is
    // copied as it stands, neither escaped nor capitalised.
    if (!italic.empty() && wordStart && text.substr(i).starts_with(italic) &&
        (i + italic.size() == text.size() || !wordByte(text[i + italic.size()]))) {
      s += "\\fI" + std::string(italic) + "\\fR";
      i += italic.size();
      continue;
    }
    // One branch applies to each byte. Both dashes of "--help" become \-, the first after a space
    // and the second after a dash, while the one in "read-only" follows a letter and stays a
    // hyphen.
    if (c == '\\')
      s += "\\e";
    else if (c == ' ' && (text.substr(i + 1).find_first_of(":;!?") == 0 || text.substr(i + 1).starts_with("»") ||
                          text.substr(0, i).ends_with("«")))
      s += "\\ ";  // French spacing: the line never breaks inside « » nor before : ; ! ?
    else if (c == '-' && (i == 0 || text[i - 1] == '-' || !wordByte(text[i - 1])))
      s += "\\-";  // an option's dashes, not a hyphen inside a word
    else if (i == 0 && std::islower(static_cast<unsigned char>(c)))
      s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else
      s += c;
    ++i;
  }
  // A line starting with a dot or an apostrophe would be taken as a troff request; \& has no width
  // and hides it.
  if (!s.empty() && (s[0] == '.' || s[0] == '\'')) s.insert(0, "\\&");
  if (!s.ends_with('.')) s += '.';
  return s;
}

ManualPage renderManualPage(std::string_view pageTemplate, Language language) {
  ManualPage page;
  std::array<int, sectionNames.size()> seen{};
  while (!pageTemplate.empty()) {
    // A last line without a newline gives npos: substr then takes all that is left and the
    // template becomes empty, which ends the loop.
    const std::size_t end = pageTemplate.find('\n');
    const std::string_view line = pageTemplate.substr(0, end);
    pageTemplate = end == std::string_view::npos ? std::string_view{} : pageTemplate.substr(end + 1);
    if (!line.starts_with(marker)) {
      page.text += std::string(line) + "\n";
      continue;
    }
    // The name is the whole rest of the line, so even a trailing space makes it unknown.
    const std::string_view name = line.substr(marker.size());
    std::size_t k = 0;
    while (k < sectionNames.size() && sectionNames[k] != name) ++k;
    if (k == sectionNames.size()) return {{}, "unknown section '" + std::string(name) + "'"};
    if (++seen[k] > 1) return {{}, "section '" + std::string(name) + "' comes twice"};
    page.text += section(name, language);
  }
  // Absence can be told only once the whole template is read; the first missing name in
  // sectionNames order is the one reported.
  for (std::size_t k = 0; k < sectionNames.size(); ++k)
    if (!seen[k]) return {{}, "no section '" + std::string(sectionNames[k]) + "'"};
  return page;
}
