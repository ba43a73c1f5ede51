// SPDX-License-Identifier: GPL-3.0-or-later
// The Mesures window's figures of the picture on the screen and their statistics,
// through the functions the window reads them with, so a script reads what it shows.
#include <array>

#include "app/measure_control.h"
#include "app/remote_command.h"
#include "remote/scpi_reply.h"

namespace remote {

namespace {

struct MeasureWord {
  std::string_view pattern;  // the header's last node, and the word :STATistics? takes
  Measure measure;
};

constexpr MeasureWord measureWords[] = {
    {"FREQuency", Measure::frequency}, {"PERiod", Measure::period}, {"VRMS", Measure::rms},
    {"VACRms", Measure::acRms},        {"VAVG", Measure::mean},     {"VPP", Measure::peakToPeak},
    {"VMAX", Measure::maximum},        {"VMIN", Measure::minimum},  {"DUTY", Measure::duty},
    {"RISE", Measure::rise},           {"FALL", Measure::fall},     {"PHASe", Measure::phase},
    {"GAIN", Measure::gain},
};

// What no figure reads as: SCPI's 9.91e37, "not a number".
std::string figureText(const Figure& f) { return scpi::number(f.ok() ? f.value : std::nan("")); }

// The channel a figure is asked of: CHANnel<n>, channel 1 when none is named; a figure
// of the two channels together (phase, gain) takes none and is kept under channel B.
Error figureChannel(Command& c, Measure m, std::size_t at, int& channel) {
  if (measureRow(m).pair) {
    if (c.data().size() > at) return {-108, "the phase and the gain are of both channels: no CHANnel"};
    channel = 2;
    return {};
  }
  if (c.data().size() <= at) {
    channel = 1;
    return {};
  }
  int suffix = 0;
  const scpi::Data& d = c.data()[at];
  if (d.kind != scpi::DataKind::word || !scpi::isMnemonic(d.text, "CHANnel#", &suffix)) return {-224, "CHANnel1 or CHANnel2"};
  if (suffix < 1 || suffix > 2) return {-114, "CHANnel1 (Voie A) or CHANnel2 (Voie B)"};
  channel = suffix;
  return {};
}

}  // namespace

Error measurement(Command& c) {
  // Which figure: the last node of the command's own pattern.
  const std::string_view pattern = remotePatterns()[static_cast<std::size_t>(c.unit.command)];
  const std::string_view node = pattern.substr(pattern.rfind(':') + 1);
  Measure m = Measure::frequency;
  for (const MeasureWord& w : measureWords)
    if (w.pattern == node) m = w.measure;
  int channel = 0;
  if (Error e = takes(c, 0, 1); e || (e = figureChannel(c, m, 0, channel))) return e;
  c.reply = figureText(shownMeasurement(c.t(), m, channel - 1));
  return {};
}

Error statistics(Command& c) {
  if (Error e = takes(c, 1, 2)) return e;
  int k = -1;
  const scpi::Data& d = c.data()[0];
  for (std::size_t i = 0; i < std::size(measureWords) && d.kind == scpi::DataKind::word; ++i)
    if (scpi::isMnemonic(d.text, measureWords[i].pattern)) k = static_cast<int>(i);
  if (k < 0) return {-224, "a figure: FREQuency, PERiod, VRMS, VACRms, VAVG, VPP, VMAX, VMIN, DUTY, RISE, FALL, PHASe or GAIN"};
  const Measure m = measureWords[static_cast<std::size_t>(k)].measure;
  int channel = 0;
  if (Error e = figureChannel(c, m, 1, channel)) return e;
  shownMeasurements(c.t());  // the picture on the screen counted, if it is new
  const RunningStatistics& s = measureStatistics(c.t()).of(m, channel - 1);
  const auto text = [&s](double v) { return s.count ? scpi::number(v) : figureText({}); };
  c.reply = text(s.last) + "," + text(s.lowest) + "," + text(s.highest) + "," + text(s.mean) + "," +
            text(s.deviation()) + "," + std::to_string(s.count);
  return {};
}

Error statisticsReset(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  resetMeasureStatistics(c.t());
  return {};
}

}  // namespace remote
