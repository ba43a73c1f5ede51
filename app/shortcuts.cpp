// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts.h"

namespace {
// Keeps the main window's shortcuts in one constant table and gives it out as a view, without
// copying. The rows live as long as the program, so a caller may hold on to the span. A row only
// describes its key: adding one binds nothing, and the code that binds a key, such as
// bindSpectrumKey, spells it out again, so the two must be changed together.
constexpr ShortcutRow rows[] = {
    {"Ctrl+S", "Enregistrer… l'image (PNG, SVG) ou les échantillons (CSV)",
     "save the screen's picture (PNG, SVG) or its samples (CSV)"},
    {"Ctrl+C", "copier l'image et les échantillons", "copy the picture and the samples to the clipboard"},
    {"Ctrl+R", "enregistrer l'entrée dans un fichier WAV (Ctrl+R à nouveau : arrêter)",
     "record the input to a WAV file (again to stop)"},
    {"Ctrl+F", "spectre", "open the spectrum window"},
    {"Ctrl+T", "déclenchement : Auto, Normal, Monocoup, pré-déclenchement, regard en arrière",
     "open the trigger window: Auto, Normal or single shot over every frame, pre-trigger, holdoff, a look back"},
    {"Ctrl+M", "mesures : curseurs, mesures et statistiques, étalonnage",
     "open the Mesures window: cursors, measurements with statistics, calibration"},
};
}  // namespace

std::span<const ShortcutRow> mainWindowShortcuts() { return rows; }
