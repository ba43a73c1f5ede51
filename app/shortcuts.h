// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's keyboard shortcuts: what is beyond the instrument's own controls
// (keeping pictures, samples and recordings, the spectrum) lives on keys, so the
// window stays as designed. One table for the screen's tooltip, --help and the manuals.
#include <span>
#include <string_view>

struct ShortcutRow {
  std::string_view keys;     // Qt's portable form, as bound and as shown: "Ctrl+S"
  std::string_view french;   // the tooltip's words
  std::string_view english;  // --help's and the manual's words
};

std::span<const ShortcutRow> mainWindowShortcuts();
