// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/measure_key.h"

#include "app/calibration_store.h"
#include "app/save_screen.h"
#include "app/measurements_csv.h"
#include "app/drawn_points.h"
#include "dialogs/mesures.h"
#include "platform/widgets/shortcut.h"

namespace {

// The Mesures window's view of the instrument; lives as long as the window.
class TrazanMeasures final : public QObject, public MesuresSource {
 public:
  TrazanMeasures(QObject* parent, Trazan& t) : QObject(parent), t_(t) {}

  Shown shown() override {
    Shown s;
    const ScreenPicture& pass = t_.shown;
    const DrawnPoints p = drawnPoints(pass);
    for (int c = 0; c < 2; ++c) {
      const ChannelSettings& settings = c == 0 ? pass.channelA : pass.channelB;
      MesuresTrace& trace = s.traces[static_cast<std::size_t>(c)];
      const std::span<const int16_t> points = p.samples(pass, c);
      // `points` is only a view into the picture, so the samples are copied out.
      trace.samples.assign(points.begin(), points.end());
      trace.scale = passScale(t_, pass, c);
      trace.gain = settings.gain;
      trace.shiftY = settings.shiftY;
      // The V/div is the channel's present setting, while gain and shift are those the picture was
      // taken with.
      s.voltsPerDiv[static_cast<std::size_t>(c)] = (c == 0 ? t_.channelA : t_.channelB).voltsPerDiv;
    }
    // Before the first picture, rate and point count fall back to fixed values, so neither is ever
    // zero in what the window receives.
    s.rate = pass.sampleRate > 0 ? pass.sampleRate : 10000;
    s.points = p.points > 0 ? p.points : 81;
    s.picture = pass.passes;
    s.running = t_.running != 0;
    return s;
  }
  const MeasureSet& figures() override { return shownMeasurements(t_); }
  const PictureStatistics& statistics() override { return measureStatistics(t_); }
  void resetStatistics() override { resetMeasureStatistics(t_); }
  // The span is shared: moving it here changes what --measure prints too, and starts the
  // statistics again.
  void setSpan(bool cursors, int first, int last) override { setMeasureSpan(t_, {cursors, first, last}); }
  void setWatched(bool watched) override { wantMeasurements(t_, MeasureReader::window, watched); }
  // The :: is needed, since the bare name would find this member rather than the free function.
  std::string measurementsCsv() override { return ::measurementsCsv(t_, dateNow()); }
  std::string inputName() override { return calibratedInput(t_); }
  InputCalibration calibration() override { return inputCalibration(t_); }
  std::string calibrate(int channel, const ChannelCalibration& c) override { return ::calibrate(t_, channel, c); }
  std::string calibrationFile() override {
    // Without a path the reason is returned in its place.
    std::string why;
    return calibrationPath(why).value_or(why);
  }

 private:
  Trazan& t_;
};

}  // namespace

void bindMeasureKey(Trazan& t) {
  addWindowShortcut(t.f1, "Ctrl+M", [&t] { openMesures(t); });
}

Mesures* openMesures(Trazan& t) {
  // An earlier window is found again among the direct children, so it is built, and its listener
  // registered, only once while it exists.
  auto* m = t.f1.findChild<Mesures*>(QString(), Qt::FindDirectChildrenOnly);
  if (!m) {
    // A window of the main window's: it goes with it. Its source goes with it.
    auto* source = new TrazanMeasures(nullptr, t);
    // The window's constructor needs the source, so the source is made first, without a parent,
    // and handed over afterwards. Qt deletes children after the derived destructor has run, so the
    // source outlasts the window's own clean-up.
    m = new Mesures(&t.f1, *source);
    source->setParent(m);
    // The listener holds a plain pointer and stays registered, so the window must not be deleted
    // while pictures still come. A hidden window is skipped.
    onMeasured(t, [m] {
      if (m->isVisible()) m->pictureTaken();
    });
  }
  m->show();
  m->raise();
  m->activateWindow();
  return m;
}
