// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages' sections made from the tables that --help shows, the templates they
// are made from, and the README's command line against the same tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/manual_page.h"
#include "app/remote_commands.h"
#include "app/shortcuts.h"
#include "platform/wavein/input_registry.h"

namespace {

// Reads in binary, so the bytes arrive as they are on disk. A file that can't be opened fails the
// test without stopping it, and the caller goes on with an empty string.
std::string sourceFile(const std::string& path) {
  std::ifstream in(std::string(TRAZAN_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_TRUE(in.is_open()) << path;
  return s.str();
}

// Escapes hyphens alone, as the pages do for option names: "--help" becomes "\-\-help".
std::string roff(std::string_view name) {
  std::string s;
  for (char c : name) s += c == '-' ? std::string("\\-") : std::string(1, c);
  return s;
}

// Both shipped pages, each with every row of every table in its own language.
TEST(Manual, BothPagesListEveryRowOfTheTables) {
  for (const auto& [path, language] :
       {std::pair{"packaging/trazan.1.in", Language::english}, {"packaging/fr/trazan.1.in", Language::french}}) {
    SCOPED_TRACE(path);
    const ManualPage page = renderManualPage(sourceFile(path), language);
    // Stops the whole test, so an error in the English page leaves the French one unchecked.
    ASSERT_EQ(page.error, "");
    const bool en = language == Language::english;
    // The newline on either side makes a row match a whole line, never just the start of a longer
    // one.
    const auto has = [&page](const std::string& line) {
      EXPECT_NE(page.text.find("\n" + line + "\n"), std::string::npos) << line;
    };
    for (const OptionRow& r : commandLineOptions()) {
      const OptionWords& w = en ? r.english : r.french;
      // .BI and .BR switch font with each argument and join them without spaces, so ".BI name=
      // VALUE" prints as name=VALUE, the value in italics.
      has(w.value.empty()     ? ".B " + roff(r.name)
          : r.valueOptional ? ".BR " + roff(r.name) + " [=\\fI" + std::string(w.value) + "\\fR]"
                            : ".BI " + roff(r.name) + "= " + std::string(w.value));
    }
    for (const InputKind& k : inputKinds()) {
      const InputWords& w = en ? k.english : k.french;
      const std::string name(k.name), arg(w.argument);
      // An empty argument is tested first: argumentRequired counts only for a kind that has one.
      has(arg.empty()               ? ".B " + name
          : k.argumentRequired ? ".BI " + name + ": " + arg
                               : ".BR " + name + " [ :\\fI" + arg + "\\fR ]");
    }
    for (const EnvironmentRow& e : environmentVariables())
      has(".BI " + std::string(e.name) + "= " + std::string(en ? e.english.value : e.french.value));
    for (const ShortcutRow& k : mainWindowShortcuts()) has(".B " + std::string(k.keys));
    for (const ExitStatusRow& e : exitStatuses()) has(".B " + std::to_string(e.status));
    // The quotes keep the spaces around the bar, which .BR would otherwise drop.
    has(".BR \\-\\-help \" | \" \\-\\-version");
    // The markers are troff comments: one left in place would not show on the printed page, only
    // its section would be lacking.
    EXPECT_EQ(page.text.find("\n.\\\" trazan:"), std::string::npos) << "a section left unmade";
  }
}

TEST(Manual, TemplateNamesEachSectionOnce) {
  std::string all;
  // Synopsis has to stay first: the last case cuts the text after its first newline to lose that
  // marker.
  for (const char* name : {"synopsis", "options", "inputs", "environment", "keys", "exit-status"})
    all += std::string(".\\\" trazan:") + name + "\n";
  const struct {
    std::string text, error;
  } cases[] = {
      {all, ""},
      {all + ".\\\" trazan:keys\n", "section 'keys' comes twice"},
      {all + ".\\\" trazan:colours\n", "unknown section 'colours'"},
      {all.substr(all.find('\n') + 1), "no section 'synopsis'"},
  };
  for (const auto& c : cases) {
    const ManualPage page = renderManualPage(c.text, Language::english);
    EXPECT_EQ(page.error, c.error);
    // A page with an error has no text at all, so half a page can't be taken for a whole one.
    EXPECT_EQ(page.text.empty(), !c.error.empty()) << c.error;
  }
}

// The sentence gains a capital and a full stop, not doubled if there is one. Only the whole word
// goes italic: INPUT does, TRAZAN_INPUT doesn't. "\&" keeps a leading dot from being read as a
// request, and French punctuation gets unbreakable spaces.
TEST(Manual, RunningTextIsSafeForTroff) {
  const struct {
    const char *text, *italic, *roff;
  } cases[] = {
      {"record from INPUT; overrides TRAZAN_INPUT", "INPUT", "Record from \\fIINPUT\\fR; overrides TRAZAN_INPUT."},
      {"pipewire-pulse, --input and -2 divisions.", "", "Pipewire-pulse, \\-\\-input and \\-2 divisions."},
      {".hidden macro", "", "\\&.hidden macro."},
      {"a \\ backslash", "", "A \\e backslash."},
      {"enregistre ENTRÉE : « x » ; fin", "ENTRÉE", "Enregistre \\fIENTRÉE\\fR\\ : «\\ x\\ »\\ ; fin."},
  };
  for (const auto& c : cases) EXPECT_EQ(roffSentence(c.text, c.italic), c.roff) << c.text;
}

// The README's command-line section says what --help says.
TEST(Manual, ReadmeNamesEveryOptionInputAndVariable) {
  const std::string readme = sourceFile("README.md");
  // Backticks on both sides: the form must be a code span of its own.
  const auto has = [&readme](const std::string& words) {
    EXPECT_NE(readme.find("`" + words + "`"), std::string::npos) << words;
  };
  for (const OptionRow& r : commandLineOptions()) has(optionForm(r, r.english));
  for (const InputKind& k : inputKinds())
    has(k.english.argument.empty() ? std::string(k.name) : std::string(k.name) + ":" + std::string(k.english.argument));
  for (const EnvironmentRow& e : environmentVariables()) has(std::string(e.name) + "=" + std::string(e.english.value));
}

// The README's scripting section names every command the socket takes.
TEST(Manual, ReadmeListsEveryRemoteCommand) {
  const std::string readme = sourceFile("README.md");
  const std::size_t section = readme.find("## Scripting");
  ASSERT_NE(section, std::string::npos);
  // No closing backtick, since arguments may follow the header. The search runs from the section's
  // heading to the end of the file.
  for (const std::string& header : remoteHeaders())
    EXPECT_NE(readme.find("`" + header, section), std::string::npos) << header;
}

}  // namespace
