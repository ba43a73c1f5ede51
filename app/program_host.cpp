// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program_host.h"

#include <cstdio>
#include <new>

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

void ProgramHost::waitEvents() { ::waitEvents(); }

void ProgramHost::quitProgram() {
  endRecordingForQuit(t_);  // a recording in progress keeps what it holds
  ::quitProgram(t_, 1);
}
