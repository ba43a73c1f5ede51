// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/measurements_csv.h"

#include <charconv>
#include <vector>

#include "app/app_state.h"
#include "app/samples_csv.h"
#include "app/drawn_points.h"
#include "app/version.h"

namespace {

// Writes the table of measurements as CSV: "#" lines saying what it was taken with, then the
// column names and the rows of the channels drawn. Each line is put together by row, and figures
// keep full precision, with a point in any locale. The last values come from shownMeasurements,
// which measures the picture if need be, while the other columns come from the statistics; a last
// value can thus belong to a picture not counted yet.
std::string number(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string row(const std::vector<std::string>& fields) {
  std::string s;
  // The comma goes before each field but the first, so an empty last field still leaves its comma
  // and the column count holds.
  for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? "," : "") + csvField(fields[i]);
  return s + "\r\n";
}

}  // namespace

std::string measurementsCsv(Trazan& t, std::string_view date) {
  const DrawnPoints shown = drawnPoints(t.shown);
  const MeasureSet& figures = shownMeasurements(t);
  const PictureStatistics& stats = measureStatistics(t);
  const MeasureSpan& span = measureSpan(t);
  std::string s = "# " + row({"programme", std::string(programName) + " " + programVersion});
  s += "# " + row({"date", std::string(date)});
  s += "# " + row({"entrée", calibratedInput(t)});
  s += "# " + row({"échantillons par seconde", std::to_string(t.shown.sampleRate)});
  s += "# " + row({"étendue", span.cursors ? "entre les curseurs, points " + std::to_string(std::min(span.first, span.last)) +
                                                  " à " + std::to_string(std::max(span.first, span.last))
                                            : std::string("toute l'image")});
  const InputCalibration& cal = inputCalibration(t);
  for (int c = 0; c < 2; ++c)
    if (c == 0 ? shown.a : shown.b)
      s += "# " + row({c == 0 ? "étalonnage voie A" : "étalonnage voie B", calibrationWords(cal.channel[static_cast<std::size_t>(c)])});
  s += "# " + row({"images depuis la remise à zéro", std::to_string(stats.pictures)});
  s += row({"mesure", "voie", "unité", "dernière", "min", "max", "moyenne", "σ", "nombre"});
  for (const MeasureRow& m : measureTable()) {
    for (int c = 0; c < 2; ++c) {
      // A pair's figure is kept under channel 1 and needs both traces: with only A drawn it has no
      // row, and with both it has one, marked B/A.
      const bool shownHere = m.pair ? c == 1 && shown.a && shown.b : (c == 0 ? shown.a : shown.b);
      if (!shownHere) continue;
      const Figure& f = figures.of(m.measure, c);
      const RunningStatistics& r = stats.of(m.measure, c);
      // With nothing counted the statistics are left empty rather than shown as zeros; the count
      // is still written, as 0, and the last value may be present.
      const bool counted = r.count > 0;
      s += row({std::string(m.french), m.pair ? "B/A" : c == 0 ? "A" : "B", std::string(m.unit), f.ok() ? number(f.value) : "",
                counted ? number(r.lowest) : "", counted ? number(r.highest) : "", counted ? number(r.mean) : "",
                counted ? number(r.deviation()) : "", std::to_string(r.count)});
    }
  }
  return s;
}
