// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stream trigger's part of the program's state: the Déclenchement window's
// settings, the state the acquisition is in, and the thread that searches the stream.
// Changed only through app/trigger_control.h.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "measure/stream_trigger.h"
#include "measure/trigger_worker.h"

enum class TriggerMode : uint8_t {
  automatic,  // every buffer drawn, triggered in its first samples: the instrument as it always was
  normal,     // a picture only at an edge of the stream; the last one stays while it waits
  single,     // the first edge after arming, then acquisition stops
};

struct TriggerSettings {
  TriggerMode mode = TriggerMode::automatic;
  int source = 0;  // 0: channel A, 1: channel B; the level is that channel's Trigger setting
  Slope slope = Slope::rising;
  double hysteresis = 0.05;  // divisions (at 100 % gain), 0 to 1
  double holdoff = 0;        // seconds, 0 to 10
  int pretrigger = 0;        // percent of the picture before the edge, 0 to 90
};

// Normal and single shot only; Auto runs as the instrument always did.
enum class TriggerState : uint8_t {
  waiting,    // running, no edge shown yet (or none for a while, in Normal)
  triggered,  // running, the picture shown is an edge's (Normal), or the shot was taken
  stopped,    // not acquiring: OFF, or the single shot taken
};

struct TriggerRun {
  TriggerSettings settings;
  TriggerState state = TriggerState::stopped;
  bool running = false;       // the run flag as the trigger last followed it
  bool shotTaken = false;     // single: this arming's shot is on the screen
  uint64_t arming = 0;        // single: the worker's number of the current arming
  uint64_t shown = 0;         // pictures drawn since the mode was chosen
  std::chrono::steady_clock::time_point lastShown{};
  std::unique_ptr<TriggerWorker> worker;  // made when first needed; null without a tap
  // Whoever shows the settings (the Déclenchement window) is told of every change.
  std::function<void()> changed;
};
