// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's own texts (the file dialog's "Look in:", "Save", "Cancel" …) in French, whatever
// the desktop's language, as the instrument speaks French everywhere; from Qt's
// translations (qtbase_fr, Debian's qt6-translations-l10n). Once the application object
// exists. Whether they were found: without them Qt's texts stay English.
bool installQtFrench();
