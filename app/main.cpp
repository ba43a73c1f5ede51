// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "app/command_line.h"
#include "app/layout_dump.h"
#include "app/main_loop.h"
#include "app/measure_log.h"
#include "app/out_of_memory.h"
#include "app/qt_start.h"
#include "app/remote_control.h"
#include "app/snapshot.h"
#include "app/trigger_control.h"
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
// --help and --version: a text that did not reach its reader (a full disk, a closed
// pipe) is a failure too.
int printed(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "trazan: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}
std::span<const char* const> argumentsOf(int argc, char** argv) {
  const char* const* args = argv;
  return {args + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)};
}
}  // namespace

int main(int argc, char** argv) {
  endOnOutOfMemory();
  // Blocks of 128 KiB and more (the pictures, sized with the window) come from the
  // system and go back to it when freed. glibc would raise that bound to the largest
  // block freed so far and take the next window-sized pictures from its heap, whose
  // holes it keeps: the resident memory grew a step with each new size of the window.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (wantsLayoutDump(argc, argv)) return dumpLayout();
  // All decided before the application object, which needs a display.
  const CommandLine options = readCommandLine(argumentsOf(argc, argv));
  if (!options.error.empty()) return refused(options);
  if (options.help) return printed(usageText());
  if (options.version) return printed(versionText());

  watchQtStart();
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("trazan"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.trazan.Trazan"));
  QApplication::setWindowIcon(trazanIcon());
  finishQtStart();  // the accessibility bridge, named as the program
  if (options.zoom) setStartZoom(*options.zoom);

  initWidgetDefaults();
  // --input over TRAZAN_INPUT, which the layer reads when given no backend.
  WaveInLayer waveIn(&wakeWhenWanted, options.input ? makeInputBackend(*options.input) : nullptr);
  // Qt ends the process with exit() when the display goes: the devices close first,
  // while everything they use still exists.
  std::atexit([] {
    if (auto* l = WaveInLayer::current()) l->closeAll();
  });

  // Not static: on exit() nothing destroys the window under a message box still open.
  Trazan t(&waveIn);
  bindEvents(t);
  if (options.trigger) setTriggerMode(t, triggerModeNamed(*options.trigger));
  if (options.pretrigger) setPretrigger(t, *options.pretrigger);
  if (options.holdoff) setTriggerHoldoff(t, *options.holdoff);
  if (options.snapshot) armSnapshot(t, *options.snapshot, options.after.value_or(1));
  if (options.measure) armMeasureLog(t, {*options.measure, options.every, options.measureFor, options.measureJson});
  // Made before the window shows, so that a script started beside it finds it listening.
  std::unique_ptr<RemoteControl> remote;
  if (options.listen) {
    const char* named = std::getenv("TRAZAN_INPUT");
    const std::string input = options.input ? *options.input : named && *named ? named : "default";
    remote = std::make_unique<RemoteControl>(t);
    std::string why;
    if (!remote->start({*options.listen, options.listenAddress, options.listenFolder.value_or("."), input}, why)) {
      std::fprintf(stderr, "trazan: --listen: %s\n", why.c_str());
      return 1;
    }
    std::fprintf(stderr, "trazan: %s\n", remote->announcement().c_str());
  }
  t.f1.load();  // the load event runs the main loop, which never returns
}
