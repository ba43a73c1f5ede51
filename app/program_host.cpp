// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program_host.h"

#include <cstdio>
#include <new>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/recording.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/message_box.h"

void ProgramHost::tell(std::string_view text, std::string_view title) {
  try {
    messageBox(text, title);
  } catch (const std::bad_alloc&) {
    // Nothing here may allocate: what the user would have read must still reach someone.
    std::fprintf(stderr, "trazan: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
  }
}

namespace {
template <class BeforeSleep, class NotBefore>
void waitWanting(const std::function<bool()>& ready, const BeforeSleep& beforeSleep, const NotBefore& notBefore) {
  while (!ready()) {
    beforeSleep();
    // Asked before the check, so that a buffer finished in between still wakes.
    wantWake(notBefore());
    if (ready()) break;
    waitEvents();
  }
  unwantWake();
}
}  // namespace

void ProgramHost::waitUntil(const std::function<bool()>& ready) {
  waitWanting(ready, [] {}, [] { return std::chrono::steady_clock::time_point{}; });
}

void ProgramHost::waitForBuffer(const std::function<bool()>& ready) {
  DrawingArea& screen = *t_.f1.ecran;
  // Nothing to take yet: what the last pass drew is the picture to show meanwhile.
  if (!ready()) screen.holdPictures(false);
  // The last picture goes to the screen before the sleep, not in a wake of its own.
  waitWanting(ready, [&screen] { screen.showDuePicture(); }, [&screen] { return screen.nextPictureAt(); });
}

void ProgramHost::quitProgram() {
  endRecordingForQuit(t_);  // a recording in progress keeps what it holds
  ::quitProgram(t_, 1);
}
