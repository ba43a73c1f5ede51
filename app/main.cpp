// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdlib>

#include "app/main_loop.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/units.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("trazan"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.trazan.Trazan"));
  QApplication::setWindowIcon(trazanIcon());
  initWidgetDefaults();
  WaveInLayer waveIn(&wakeEventPump);
  // Qt ends the process with exit() when the display goes: the devices close first,
  // while everything they use still exists.
  std::atexit([] {
    if (auto* l = WaveInLayer::current()) l->closeAll();
  });

  // Not static: on exit() nothing destroys the window under a message box still open.
  Trazan t;
  bindEvents(t);
  t.f1.load();  // the load event runs the main loop, which never returns
}
