// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/measure_control.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/calibration_control.h"
#include "app/drawn_points.h"

namespace {

// Measures the picture in t.shown and keeps the figures in t.measuring for several readers.
// Figures are made on demand, by shownMeasurements or by pictureTaken while a reader is
// registered, and measuredPass keeps one picture from being measured twice. pictureTaken also adds
// them to the statistics, once per picture thanks to addedPass, then calls the listeners. Both
// marks go back to 0, meaning none, when the span changes.
MeasureSet measure(Trazan& t) {
  const ScreenPicture& pass = t.shown;
  const DrawnPoints p = drawnPoints(pass);
  if (p.points == 0 || pass.sampleRate <= 0) return {};
  const MeasureSpan& span = t.measuring.span;
  // Cursors may be crossed or lie outside the picture: 90 and 20 on 81 points give 20 to 80. Both
  // ends are included, hence the + 1 below, 61 samples here.
  const int first = span.cursors ? std::clamp(std::min(span.first, span.last), 0, p.points - 1) : 0;
  const int last = span.cursors ? std::clamp(std::max(span.first, span.last), 0, p.points - 1) : p.points - 1;
  Trace traces[2];
  for (int c = 0; c < 2; ++c) {
    const std::span<const int16_t> s = p.samples(pass, c);
    if (!s.empty()) traces[c].samples = s.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    traces[c].scale = passScale(t, pass, c);
  }
  return measureTraces(traces[0], traces[1], pass.sampleRate);
}

// The figures of the newest picture, measured once.
bool measureNewPicture(Trazan& t) {
  MeasureState& m = t.measuring;
  if (t.shown.passes == 0 || m.measuredPass == t.shown.passes) return false;
  m.last = measure(t);
  m.measuredPass = t.shown.passes;
  return true;
}

}  // namespace

void restartMeasurements(Trazan& t) {
  t.measuring.statistics = {};
  // With the marks at 0, the picture already on the screen is measured again at the next request
  // and may enter the emptied statistics. Until then `last` holds the old figures, so read it
  // through shownMeasurements.
  t.measuring.measuredPass = 0;
  t.measuring.addedPass = 0;
}

const MeasureSet& shownMeasurements(Trazan& t) {
  measureNewPicture(t);
  return t.measuring.last;
}

const Figure& shownMeasurement(Trazan& t, Measure m, int channel) { return shownMeasurements(t).of(m, channel); }

const PictureStatistics& measureStatistics(Trazan& t) { return t.measuring.statistics; }

// addedPass is left alone, so the picture already counted isn't added again: counting resumes with
// the next one.
void resetMeasureStatistics(Trazan& t) { t.measuring.statistics = {}; }

void wantMeasurements(Trazan& t, MeasureReader reader, bool wanted) {
  const unsigned bit = static_cast<unsigned>(reader);
  // Readers are independent bits: with window (1) and remote (4) set, the value is 5, and dropping
  // the window leaves 4.
  t.measuring.readers = wanted ? t.measuring.readers | bit : t.measuring.readers & ~bit;
}

void onMeasured(Trazan& t, std::function<void()> listener) { t.measuring.listeners.push_back(std::move(listener)); }

void setMeasureSpan(Trazan& t, MeasureSpan span) {
  const MeasureSpan& now = t.measuring.span;
  // Without cursors the positions mean nothing, so a difference in them alone doesn't restart the
  // statistics.
  if (span.cursors == now.cursors && (!span.cursors || (span.first == now.first && span.last == now.last))) return;
  t.measuring.span = span;
  restartMeasurements(t);
}

const MeasureSpan& measureSpan(Trazan& t) { return t.measuring.span; }

double voltsPerRawUnit(Trazan& t, int channel) {
  return volts(1.0, t.shown.passes > 0 ? passScale(t, t.shown, channel) : channelScale(t, channel));
}

void pictureTaken(Trazan& t) {
  MeasureState& m = t.measuring;
  if (m.readers == 0 || t.shown.passes == 0 || m.addedPass == t.shown.passes) return;
  measureNewPicture(t);
  // Figures in other volts (a V/div changed on a channel read nominally) start their
  // statistics again rather than mix.
  const std::array<double, 2> scale{passScale(t, t.shown, 0).fullScale, passScale(t, t.shown, 1).fullScale};
  if (scale != m.statisticsScale) {
    m.statistics = {};
    m.statisticsScale = scale;
  }
  // `last` belongs to this picture whether it was measured just above or earlier by a reader, so
  // the result of measureNewPicture isn't needed.
  m.statistics.add(m.last);
  m.addedPass = t.shown.passes;
  // Called last, so that listeners see statistics that include this picture. A listener must not
  // call onMeasured, as growing the vector would invalidate this loop.
  for (const auto& l : m.listeners) l();
}
