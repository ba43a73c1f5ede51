// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/recording.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/message_box.h"

void ProgramHost::showMessage(std::string_view text, std::string_view title) {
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

namespace {
// While no picture reaches the screen (the window hidden or minimised) the passes are
// for the readouts alone: they take the buffers half a ring at a time, seldom enough to
// spare the wakes and soon enough that the ring never runs out.
std::chrono::steady_clock::time_point unseenPassAt(const Capture& c) {
  using namespace std::chrono;
  const int64_t frames = int64_t{std::max(c.buffersQueued, 2)} * sampleCount / 2;
  const int64_t rate = std::max<int64_t>(c.captureParams.sampleRate, 1);
  return steady_clock::now() + duration_cast<steady_clock::duration>(nanoseconds(frames * 1'000'000'000 / rate));
}
}  // namespace

void ProgramHost::waitForBuffer(const std::function<bool()>& ready) {
  DrawingArea& screen = *t_.f1.ecran;
  // Nothing to take yet: what the last pass drew is the picture to show meanwhile.
  if (!ready()) screen.holdPictures(false);
  // The last picture goes to the screen before the sleep, not in a wake of its own.
  waitWanting(ready, [&screen] { screen.showDuePicture(); }, [this, &screen] {
    return screen.picturesShown() ? screen.nextPictureAt() : unseenPassAt(t_.capture);
  });
}

void ProgramHost::quitProgram() {
  endRecordingForQuit(t_);  // a recording in progress keeps what it holds
  ::quitProgram(t_, 1);
}
