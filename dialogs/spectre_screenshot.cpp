// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a picture of the spectrum window for the documentation, fed with the demo
// input's two tones at 44100 per second (440 Hz at half scale on A, 660 Hz at three
// tenths on B, as a 16-bit card records them), both channels on, THD shown:
//   spectre_screenshot OUT.png
// Works on any Qt platform, offscreen included, and gives the same picture every time.
#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dialogs/spectre.h"
#include "platform/wavein/stream_tap.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

namespace {
bool pumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    waitEvents();
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  initWidgetDefaults();
  if (argc < 2) {
    std::fprintf(stderr, "usage: spectre_screenshot OUT.png\n");
    return 2;
  }
  StreamTap tap;
  QWidget main;
  Spectre window(&main, tap, [] { return InstrumentState{true, {true, true}, {2, 2}}; });
  window.thd->setChecked(true);
  bool painted = false;
  window.onPainted = [&](const SpectrumFrame&) { painted = true; };
  window.show();
  if (!pumpUntil([&] { return tap.wanted(); }, 5000)) return 1;
  const std::size_t n = 32768;
  std::vector<int16_t> frames(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 44100;
    frames[2 * i] = static_cast<int16_t>(std::nearbyint(16384 * std::sin(2 * std::numbers::pi * 440 * t)));
    frames[2 * i + 1] =
        static_cast<int16_t>(std::nearbyint(9830 * std::sin(2 * std::numbers::pi * 660 * t + std::numbers::pi / 4)));
  }
  tap.begin(44100);
  tap.write(frames.data(), n);
  if (!pumpUntil([&] { return painted; }, 10000)) return 1;
  pumpUntil([] { return false; }, 600);  // the readouts follow at their own pace
  if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "spectre_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
