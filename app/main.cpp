// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "app/layout_dump.h"
#include "app/main_loop.h"
#include "platform/wavein/wave_in_platform.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/units.h"

int main(int argc, char** argv) {
  if (wantsLayoutDump(argc, argv)) return dumpLayout();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("trazan"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.trazan.Trazan"));
  QApplication::setWindowIcon(trazanIcon());
  initWidgetDefaults();
  setWaveInNotifier(&wakeEventPump);

  static Trazan t;
  bindEvents(t);
  t.f1.load();  // the load event runs the main loop, which never returns
}
