// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture engine's host in the program: the window's message boxes, the event pump,
// and the end that follows an error box.
#include "capture/capture_host.h"

struct Trazan;

class ProgramHost : public CaptureHost {
 public:
  explicit ProgramHost(Trazan& t) : t_(t) {}
  // When memory ran out even for the box, the title and text go to stderr instead.
  void showMessage(std::string_view text, std::string_view title) override;
  void waitUntil(const std::function<bool()>& ready) override;
  // Sleeps on until the screen wants its next picture, however many buffers finish
  // meanwhile: the passes then take them all and the screen shows the last. While the
  // window is hidden or minimised, until half the queued buffers are done.
  void waitForBuffer(const std::function<bool()>& ready) override;
  [[noreturn]] void quitProgram() override;

 private:
  Trazan& t_;
};
