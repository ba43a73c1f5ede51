// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "app/command_line.h"
#include "app/layout_dump.h"
#include "app/main_loop.h"
#include "app/snapshot.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"
#include "platform/widgets/zoom.h"

namespace {
// A bad option ends the program with status 2, the usage on stderr.
int refused(const CommandLine& c) {
  std::fprintf(stderr, "trazan: %s\n\n%s", c.error.c_str(), usageText().c_str());
  return 2;
}
std::span<const char* const> argumentsOf(int argc, char** argv) {
  const char* const* args = argv;
  return {args + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)};
}
}  // namespace

int main(int argc, char** argv) {
  if (wantsLayoutDump(argc, argv)) return dumpLayout();
  // Before the application object, which needs a display.
  const CommandLine early = readCommandLine(argumentsOf(argc, argv), UnknownOptions::leave);
  if (early.help) return std::fputs(usageText().c_str(), stdout) < 0;
  if (early.version) return std::fputs(versionText().c_str(), stdout) < 0;
  if (!early.error.empty()) return refused(early);

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const CommandLine options = readCommandLine(argumentsOf(argc, argv), UnknownOptions::refuse);
  if (!options.error.empty()) return refused(options);
  if (options.zoom) setStartZoom(*options.zoom);

  QApplication::setApplicationName(QStringLiteral("trazan"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.trazan.Trazan"));
  QApplication::setWindowIcon(trazanIcon());
  initWidgetDefaults();
  // --input over TRAZAN_INPUT, which the layer reads when given no backend.
  WaveInLayer waveIn(&wakeEventPump, options.input ? makeInputBackend(*options.input) : nullptr);
  // Qt ends the process with exit() when the display goes: the devices close first,
  // while everything they use still exists.
  std::atexit([] {
    if (auto* l = WaveInLayer::current()) l->closeAll();
  });

  // Not static: on exit() nothing destroys the window under a message box still open.
  Trazan t;
  bindEvents(t);
  if (options.snapshot) armSnapshot(t, *options.snapshot, options.after.value_or(1));
  t.f1.load();  // the load event runs the main loop, which never returns
}
