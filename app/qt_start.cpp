// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_start.h"

#include <QAccessible>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/start_shortage.h"

namespace {

constexpr uint64_t platformBytes = uint64_t{16} << 20;

QtMessageHandler qtHandler = nullptr;
enum class Phase { opening, bridge, started };
std::atomic<Phase> phase{Phase::started};

// Qt's own words while its platform opens ("could not connect to display", "could not
// load the platform plugin"), said once it has opened, where they may matter; when it
// cannot, the one line the program says instead tells the user what to do.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};
std::mutex heldMutex;
std::vector<HeldMessage> held;

void pass(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qtHandler) qtHandler(type, context, message);
}

// Nothing is open yet: leave at once, as Qt would have, but with status 1.
[[noreturn]] void endWithStatus1() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// What follows `prefix` in Qt's text, up to `end`; empty when the prefix is not there.
QString after(const QString& text, const QString& prefix, const QString& end) {
  const qsizetype at = text.indexOf(prefix);
  if (at < 0) return {};
  const qsizetype from = at + prefix.size(), to = text.indexOf(end, from);
  return text.mid(from, to < 0 ? -1 : to - from).trimmed();
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const Phase now = phase;
  if (type == QtFatalMsg && now == Phase::opening) {
    // A platform plugin, its libraries and its connection take some megabytes: with no
    // room for them, a display that answers could not be opened either.
    if (shortageOf(startFigures(platformBytes), platformBytes) == Shortage::memory) {
      std::fprintf(stderr, "trazan: no display could be opened: %s\n", shortageWords(Shortage::memory).c_str());
      endWithStatus1();
    }
    // Qt's own text advises reinstalling the program, which helps nobody without a display.
    QString plugins = after(message, QStringLiteral("Available platform plugins are: "), QStringLiteral("\n"));
    if (plugins.endsWith('.')) plugins.chop(1);
    std::fprintf(stderr,
                 "trazan: no display could be opened; set DISPLAY or WAYLAND_DISPLAY to a display that answers, "
                 "or name one of Qt's platforms with -platform%s%s\n",
                 plugins.isEmpty() ? "" : ": ", qPrintable(plugins));
    endWithStatus1();
  }
  // qErrnoWarning's words, at the critical level.
  if (now != Phase::started && message.startsWith(QStringLiteral("QThread::start: Thread creation error"))) {
    const QString why = after(message, QStringLiteral("("), QStringLiteral(")"));
    // One more stack, and a little besides.
    const uint64_t needed = threadStackBytes() + (uint64_t{1} << 20);
    std::fprintf(stderr, "trazan: Qt could not start a thread it needs (%s): %s\n",
                 qPrintable(why.isEmpty() ? message : why), shortageWords(shortageOf(startFigures(needed), needed)).c_str());
    endWithStatus1();
  }
  if (now == Phase::opening && type != QtFatalMsg) {
    const std::lock_guard lock(heldMutex);
    held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                    context.category ? context.category : "", context.line, message});
    return;
  }
  pass(type, context, message);
}

void sayHeld() {
  std::vector<HeldMessage> said;
  {
    const std::lock_guard lock(heldMutex);
    said.swap(held);
  }
  for (const HeldMessage& m : said)
    pass(m.type, QMessageLogContext(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str()), m.text);
}

}  // namespace

void watchQtStart() {
  phase = Phase::opening;
  qtHandler = qInstallMessageHandler(handler);
}

void finishQtStart() {
  phase = Phase::bridge;
  sayHeld();
  (void)QAccessible::isActive();
  phase = Phase::started;
}
