// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_screen.h"

#include <ctime>

#include "app/samples_csv.h"
#include "platform/widgets/clipboard.h"
#include "platform/widgets/picture_files.h"
#include "platform/widgets/save_dialog.h"

namespace {
// Turns what the screen shows into bytes for a file or for the clipboard. screenFile picks the
// format from the path's extension, and saveScreen hands it to the dialog as the callback that
// makes the contents once a path is known. copyScreen skips the choice and gives the picture and
// the samples together. Both take the samples' volts from shownVolts and their date line from
// dateNow.
constexpr FileKind screenKinds[] = {
    {"Image PNG", "png"},
    {"Image vectorielle SVG", "svg"},
    {"Échantillons CSV", "csv"},
};

std::string localTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // strftime gives 0 when the text does not fit the 64 bytes, terminator included, so too long a
  // format ends as an empty string, not a cut one.
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &local));
}
}  // namespace

std::string suggestedName(std::string_view extension) {
  // The format ends with the dot, so the extension is given without one: "png", not ".png".
  return localTime("trazan-%Y-%m-%d-%H%M%S.") + std::string(extension);
}

std::string dateNow() { return localTime("%Y-%m-%dT%H:%M:%S%z"); }

CsvVolts shownVolts(Trazan& t) {
  CsvVolts v;
  const InputCalibration& c = inputCalibration(t);
  for (int k = 0; k < 2; ++k) {
    const auto i = static_cast<std::size_t>(k);
    v.scale[i] = passScale(t, t.shown, k);
    // A channel that is not calibrated keeps the calibration entry CsvVolts starts with.
    if (c.channel[i].calibrated()) v.calibration[i] = calibrationWords(c.channel[i]);
  }
  return v;
}

std::optional<std::string> screenFile(Trazan& t, const std::string& path, std::string& why) {
  const std::string ext = extensionOf(path);
  if (ext == "png") return pngBytes(shownImage(*t.f1.ecran));
  if (ext == "csv") return samplesCsv(t.shown, shownVolts(t), dateNow());
  if (ext == "svg") {
    std::string svg = shownSvg(*t.f1.ecran, "Trazan");
    if (!svg.empty()) return svg;
    why = "l'écran ne garde plus ses lignes, seulement ses pixels : choisissez .png";
    return std::nullopt;
  }
  why = "format inconnu : choisissez un nom en .png, .svg ou .csv";
  return std::nullopt;
}

void saveScreen(Trazan& t) {
  saveThroughDialog(t.f1, "Enregistrer…", UserFolder::pictures, suggestedName("png"), screenKinds,
                    [&t](const std::string& path, std::string& why) { return screenFile(t, path, why); });
}

void copyScreen(Trazan& t) { copyToClipboard(shownImage(*t.f1.ecran), samplesCsv(t.shown, shownVolts(t), dateNow())); }
