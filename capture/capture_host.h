// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the capture engine asks of the program around it. The engine shows no window and
// runs no event loop of its own: app/ tells the user, lets events run while the engine
// waits for the device, and ends the program.
#include <functional>
#include <string_view>

class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // A modal message with the exclamation icon and one OK button; returns once it is
  // answered, or at once when it cannot be shown (the text then goes to stderr).
  virtual void showMessage(std::string_view text, std::string_view title) = 0;
  // Runs events, sleeping between them, until ready() holds; the wave-input layer wakes
  // it when a buffer completes or the device fails.
  virtual void waitUntil(const std::function<bool()>& ready) = 0;
  // The same, for the buffer a running pass takes: the host may sleep on until its
  // screen wants the next picture, and then take every buffer finished meanwhile.
  virtual void waitForBuffer(const std::function<bool()>& ready) { waitUntil(ready); }
  // Closes the device and ends the process as an error ends it (status 1).
  [[noreturn]] virtual void quitProgram() = 0;
};
