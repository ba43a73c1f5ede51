// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What widget and engine tests share: a fresh instrument on a scripted device, message
// boxes answered as they open, and waits that pump events.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "platform/wavein/scripted_input.h"

// Answers every message box as soon as it is shown (with OK) and keeps what it said.
class MessageBoxes {
 public:
  MessageBoxes();
  struct Box {
    std::string title, text;
    QWindow* owner;  // the window the desktop keeps it above
  };
  std::vector<Box> seen;

 private:
  QTimer timer_;
};

// Pumps events (sleeping between them) until pred() holds; false after timeoutMs.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Pumps events for about ms milliseconds.
void pumpFor(int ms);
// Runs the instrument's main-loop passes (each sleeping at most 10 ms when nothing
// comes) until pred() holds; false after timeoutMs.
bool passUntil(Trazan& t, const std::function<bool()>& pred, int timeoutMs = 5000);

// 200 frames of given left and right values.
std::vector<int16_t> frames(const std::function<int16_t(int)>& left, const std::function<int16_t(int)>& right);

// Makes the instrument's quit first print what the user was shown, for death tests
// that match it: "boxes: N, window shown|hidden", then "box: TITLE -- TEXT" for each.
// The host returned stands in for the program's own until it goes; it ends the
// process with status 0.
std::unique_ptr<CaptureHost> quitReportingBoxes(Trazan& t, const MessageBoxes& boxes);

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the instrument and runs its start-up on the scripted device as set up so far.
  void startUp();
  // The same, with the quit reporting the boxes (quitReportingBoxes).
  void startUpReporting();
  // Clicks onoff and checks the instrument runs.
  void run();
  // Keeps handing the device buffers of these frames every few milliseconds, as a
  // running card would, so that waits on it end.
  void feed(std::vector<int16_t> interleaved);
  void stopFeeding() { feeder_.reset(); }
  // One main-loop pass while running: hands the device a buffer of frames, then runs it.
  void pass(const std::vector<int16_t>& interleaved);

  ScriptedDevice* device = nullptr;  // null once a test installs another input
  std::unique_ptr<Trazan> t;
  std::unique_ptr<MessageBoxes> boxes;

 private:
  std::unique_ptr<QTimer> feeder_;
  std::unique_ptr<CaptureHost> reportingHost_;
};
