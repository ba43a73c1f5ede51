// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stream trigger's settings and actions, as plain functions of the program's state:
// the Déclenchement window's controls call these, and so may any other caller (a remote
// command); a change made here shows in the window at once, as a click would. Values
// out of range are brought to the nearest allowed; what a function settled on is what
// triggerSettings() then says. All of them on the window's thread (the one that runs the
// main loop), as the controls' handlers; none waits on the search's thread.
//
// What the screen shows, whichever mode drew it, is t.shown (app/screen_picture.h): a
// triggered picture, or one looked back at, is measured, scaled and drawn as a pass is.
//
// Modes: Auto is the instrument as it always was (every buffer, triggered in its first
// samples). Normal and single shot search the edge over every frame of the stream and
// show the 200 frames around it. The level is the main window's Trigger setting of the
// source channel, so nothing there changes meaning.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

inline constexpr double maxHysteresis = 1;  // divisions
inline constexpr double maxHoldoff = 10;    // seconds
inline constexpr int maxPretrigger = 90;    // percent
// A division in raw sample units at 100 % gain: full scale is four divisions.
inline constexpr double rawPerDivision = 32768.0 / 4;

// Choosing a mode starts its counts again. Normal or single while running starts the
// search at once (single: armed); Auto while running goes back to the passes.
void setTriggerMode(Trazan& t, TriggerMode mode);
void setTriggerSource(Trazan& t, int channel);  // 0: A, 1: B
void setTriggerSlope(Trazan& t, Slope slope);
void setTriggerHysteresis(Trazan& t, double divisions);
void setTriggerHoldoff(Trazan& t, double seconds);
void setPretrigger(Trazan& t, double percent);
// Single shot: waits for the next edge; starts acquiring if stopped, as ON does. In
// another mode, chooses single shot first.
void armSingle(Trazan& t);

TriggerSettings triggerSettings(const Trazan& t);
// "auto", "normal", "single", as --trigger names them; anything else is Auto.
TriggerMode triggerModeNamed(std::string_view name);

// What a remote status query answers: RUN (Auto, acquiring), WAIT (an edge awaited),
// TD (triggered: Normal showing edges, or the single shot being taken), STOP.
enum class TriggerStatus : uint8_t { run, wait, triggered, stop };
// Normal counts as triggered for a while after each picture: as it stands at `now`.
TriggerStatus triggerStatus(const Trazan& t, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
const char* triggerStatusWord(TriggerStatus s);  // "RUN", "WAIT", "TD", "STOP"

struct TriggerCounts {
  uint64_t triggers = 0;  // since the mode was chosen
  double perSecond = 0;   // over the last second of the stream
  uint64_t unshown = 0;   // triggers the screen had no picture for
};
TriggerCounts triggerCounts(const Trazan& t);
// The level the stream is searched at, raw units: the source channel's Trigger setting.
int16_t triggerLevel(const Trazan& t);

// ---- the look back, while stopped ------------------------------------------------
// The frames a look back can show: the first shown frame of the earliest and of the
// latest picture, and of the one on the screen; nothing while acquiring, or when the
// tap no longer holds 200 frames of one run around the picture on the screen.
struct LookBackRange {
  uint64_t first = 0, last = 0, at = 0;
  uint32_t rate = 0;
};
std::optional<LookBackRange> lookBackRange(const Trazan& t);
// Shows the picture whose window starts at `frame` (brought into the range), measured,
// scaled and drawn as every picture; false when there is nothing to look back at.
bool lookBackTo(Trazan& t, uint64_t frame);
// As lookBackTo, `frames` later (earlier when negative) than the picture shown.
bool lookBackBy(Trazan& t, int64_t frames);

// ---- the main loop's side ---------------------------------------------------------
// Whether the running passes take the trigger's pictures rather than buffers.
bool streamTriggered(const Trazan& t);
// Whether a picture waits to be drawn (the pass then does not sleep).
bool triggerPictureReady(const Trazan& t);
// A pass's pump in Normal or single shot: pending events, then, with no picture to draw
// yet, a sleep until the search has one and the screen wants its next, or an event.
void waitForTriggerPicture(Trazan& t);
// Each pass, after its events: starts and stops the search with the run flag.
void followRunFlag(Trazan& t);
// A running pass in Normal or single shot: draws the newest picture, if any.
void triggeredPass(Trazan& t);
// The display's frame, as the search hands its pictures on.
void setTriggerInterval(Trazan& t, std::chrono::microseconds tick);
