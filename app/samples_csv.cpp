// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/samples_csv.h"

#include <charconv>
#include <vector>

#include "app/channel_tables.h"
#include "app/drawn_points.h"
#include "app/version.h"

namespace {

// The shortest text that reads back as the same number; never the locale's comma. A
// setting held as a float is written as one, so a gain typed as 30 reads 0.3.
template <class Number>
std::string number(Number v) {
  // Fixed notation has no exponent, so a huge value needs many digits: 1e300 does not fit in 64
  // characters, to_chars reports an error and the field reads "nan".
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// Fields are quoted one by one before they are joined, and the line ends in CR LF as RFC 4180 has
// it: a and b,c give a,"b,c".
std::string row(const std::vector<std::string>& fields) {
  std::string s;
  for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? "," : "") + csvField(fields[i]);
  return s + "\r\n";
}

// The "# " goes in front of a finished row, so these lines split into fields as the data rows do.
std::string comment(const std::vector<std::string>& fields) { return "# " + row(fields); }

// A rate that is in no row gives an empty caption; the line is still written, with an empty last
// field.
std::string captionOf(int32_t rate) {
  for (const TimeBaseRow& r : timeBaseTable)
    if (r.sampleRate == rate) return r.caption;
  return {};
}

std::string triggerCaption(int16_t level) {
  for (const TriggerRow& r : triggerTable)
    if (r.triggerLevel == level) return r.caption;
  return {};
}

std::string settingsOf(std::string_view name, const ChannelSettings& c) {
  // Names and values alternate. A ground factor of 0 is a grounded channel, hence "oui". The
  // trigger level is given raw, then by its option's caption, which is empty if no option has that
  // level.
  return comment({std::string(name), "V/div", number(c.voltsPerDiv), "gain", number(c.gain), "Dx",
                  std::to_string(c.shiftX), "Dy", std::to_string(c.shiftY), "terre", c.groundFactor == 0 ? "oui" : "non",
                  "niveau de déclenchement", std::to_string(c.triggerLevel), triggerCaption(c.triggerLevel)});
}

}  // namespace

std::string csvField(std::string_view text) {
  // Spaces at the ends are quoted because some readers trim bare fields. An inner quote is
  // doubled: 5" becomes "5""".
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string s = "\"";
  for (char c : text) s += c == '"' ? std::string("\"\"") : std::string(1, c);
  return s + "\"";
}

CsvVolts nominalVolts(const ScreenPicture& pass) {
  // The empty second member leaves both calibration texts empty, so samplesCsv writes no
  // "étalonnage" line.
  return {{nominalScale(pass.channelA.voltsPerDiv), nominalScale(pass.channelB.voltsPerDiv)}, {}};
}

std::string samplesCsv(const ScreenPicture& p, const CsvVolts& v, std::string_view date) {
  // The choice of points remote waveforms are read from too, so the file and :WAVeform data agree
  // on which channels are shown.
  const DrawnPoints shown = drawnPoints(p);
  const bool showsA = shown.a, showsB = shown.b;
  std::string s = comment({"programme", std::string(programName) + " " + programVersion});
  s += comment({"date", std::string(date)});
  s += comment({"base de temps", captionOf(p.sampleRate)});
  s += comment({"échantillons par seconde", std::to_string(p.sampleRate)});
  if (showsA) s += settingsOf("voie A", p.channelA);
  if (showsB) s += settingsOf("voie B", p.channelB);
  // The volts below are then the calibration's, and so is a division of the trace (at a
  // gain of 100 %), not the V/div option's.
  for (int c = 0; c < 2; ++c) {
    // The full scale spans four divisions, so one of 8 V is written as 2 V/div.
    const std::size_t k = static_cast<std::size_t>(c);
    if ((c == 0 ? showsA : showsB) && !v.calibration[k].empty())
      s += comment({c == 0 ? "étalonnage voie A" : "étalonnage voie B", v.calibration[k], "V/div",
                    number(v.scale[k].fullScale / 4)});
  }
  s += comment({"XY", p.xy ? "oui" : "non"});
  // Where a picture chosen from the stream came from: its first point's frame, as the
  // input counts them, and the edge's point.
  if (p.passes > 0 && p.origin == PictureOrigin::triggered)
    s += comment({"image", "front", "trame du premier point", std::to_string(p.firstFrame + pictureStart),
                  "point du front", std::to_string(p.triggerIndex - pictureStart)});
  // A picture that was looked back at gives its first frame by the same sum, but has no edge, so
  // no "point du front".
  if (p.passes > 0 && p.origin == PictureOrigin::lookedBack)
    s += comment({"image", "regard en arrière", "trame du premier point", std::to_string(p.firstFrame + pictureStart)});
  if (p.passes == 0) s += comment({"aucun échantillon : rien n'a encore été affiché"});

  // The columns must stay in the order in which the loop below pushes its fields: the time, then
  // for each channel shown its volts and its raw value.
  std::vector<std::string> head{"t_s"};
  if (showsA) head.insert(head.end(), {"A_V", "A_raw"});
  if (showsB) head.insert(head.end(), {"B_V", "B_raw"});
  s += row(head);
  for (int i = 0; i < shown.points; ++i) {
    // The time counts from the first point drawn, not from the edge. The cast avoids an integer
    // division, which would give 0 all through the first second: point 3 at 48000 samples per
    // second is 0.0000625.
    std::vector<std::string> fields{number(static_cast<double>(i) / p.sampleRate)};
    for (int c = 0; c < 2; ++c) {
      const std::span<const int16_t> points = shown.samples(p, c);
      // A channel that is not shown has no points and no heading either, so it must add no field.
      if (points.empty()) continue;
      const int16_t raw = points[static_cast<std::size_t>(i)];
      fields.push_back(number(volts(raw, v.scale[static_cast<std::size_t>(c)])));
      fields.push_back(std::to_string(raw));
    }
    s += row(fields);
  }
  return s;
}
