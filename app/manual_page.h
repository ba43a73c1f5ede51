// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manual pages are written by hand around what they share with --help: a line
//   .\" trazan:SECTION
// of a page's template stands for that section's entries, made at build time from the
// same tables as --help (the options, the input registry, the environment, the main
// window's keys, the exit statuses). SECTION is synopsis, options, inputs,
// environment, keys or exit-status; each comes once in every page.
#include <string>
#include <string_view>

enum class Language { english, french };

struct ManualPage {
  std::string text;
  std::string error;  // an unknown, missing or repeated section; then text is empty
};

ManualPage renderManualPage(std::string_view pageTemplate, Language language);

// One line of running text for troff: backslashes and leading control characters
// escaped, option dashes as minus signs, the spaces of French punctuation unbreakable,
// and the word `italic` (a placeholder such as "PATH") set in italics. The first letter
// is made a capital and a full stop ends it.
std::string roffSentence(std::string_view text, std::string_view italic);
