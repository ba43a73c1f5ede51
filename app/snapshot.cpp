// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/snapshot.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/save_screen.h"
#include "app/main_loop.h"
#include "app/trigger_control.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/timer.h"

namespace {
// After the time asked, how long a first picture may still take: the slowest time base
// fills a buffer in 2 s.
constexpr int firstPictureWaitMs = 10000;
constexpr int lookMs = 20;

[[noreturn]] void fail(Trazan& t, const std::string& why) {
  std::fprintf(stderr, "trazan: --snapshot: %s\n", why.c_str());
  quitProgram(t, 1);
}
}  // namespace

void armSnapshot(Trazan& t, std::string path, double afterSeconds) {
  setMessageBoxesUnattended(true);
  // Its first tick comes in the main loop's first pass, once start-up has shown the window.
  auto* timer = new Timer(&t.f1, "snapshot", 0, true);
  const int afterMs = static_cast<int>(std::lround(afterSeconds * 1000));
  timer->onTick = [&t, timer, path = std::move(path), afterMs, looks = -1,
                   start = std::chrono::steady_clock::time_point{}]() mutable {
    const TriggerMode mode = triggerSettings(t).mode;
    if (looks < 0) {
      if (!ownEnabled(t.f1.onoff)) fail(t, "no sound input to acquire from");
      if (!t.running) runStopClick(t);
      looks = 0;
      start = std::chrono::steady_clock::now();
      // A single shot is saved as soon as it is taken.
      timer->start(mode == TriggerMode::single ? lookMs : afterMs);
      return;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    const bool late = waited >= std::chrono::milliseconds(afterMs);
    const auto noEdge = [&] {
      char s[64];
      std::snprintf(s, sizeof s, "aucun déclenchement (no trigger in %g s)", afterMs / 1000.0);
      fail(t, s);
    };
    if (mode == TriggerMode::single && !t.trigger.shotTaken) {
      if (late) noEdge();
      timer->start(lookMs);
      return;
    }
    if (mode == TriggerMode::normal && t.trigger.shown == 0) noEdge();
    if (t.shown.passes == 0) {
      if (++looks * lookMs > firstPictureWaitMs) fail(t, "nothing was acquired");
      timer->start(lookMs);
      return;
    }
    timer->stop();
    std::string why;
    const std::optional<std::string> bytes = screenFile(t, path, why);
    if (!bytes) fail(t, path + ": " + why);
    why = replaceFile(path, *bytes);
    if (!why.empty()) fail(t, "cannot write " + path + ": " + why);
    quitProgram(t, 0);
  };
}
