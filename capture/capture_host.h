// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the capture engine asks of the program around it. The engine shows no window and
// runs no event loop of its own: app/ tells the user, lets events run while the engine
// waits for the device, and ends the program.
#include <string_view>

class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // A modal message with the exclamation icon and one OK button; returns once it is
  // answered, or at once when it cannot be shown (the text then goes to stderr).
  virtual void tell(std::string_view text, std::string_view title) = 0;
  // Runs the pending events, sleeping until one comes; the wave-input layer wakes it
  // when a buffer completes or the device fails.
  virtual void waitEvents() = 0;
  // Closes the device and ends the process as an error ends it (status 1).
  [[noreturn]] virtual void quitProgram() = 0;
};
