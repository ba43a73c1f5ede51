// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trigger searched over every frame of the stream, not in a buffer's first samples:
// an edge through the level on one channel, with hysteresis (the signal must first have
// been beyond the level by that much on the other side, so that noise riding on an edge
// does not trigger it twice) and holdoff (no trigger sooner than that many frames after
// the last). Plain functions over spans of interleaved stereo frames; the state carries
// from one span to the next, so an edge split between two spans is found once, where
// it is.
#include <cstddef>
#include <cstdint>

enum class Slope : uint8_t { rising, falling };

struct EdgeSettings {
  int channel = 0;  // 0: A (left), 1: B (right)
  Slope slope = Slope::rising;
  int16_t level = 1;          // raw sample units; 0: the trigger is off and nothing fires
  int32_t hysteresis = 0;     // raw sample units, 0 or more
  uint64_t holdoffFrames = 0;  // frames after a trigger before the next may come
  friend bool operator==(const EdgeSettings&, const EdgeSettings&) = default;
};

struct EdgeState {
  bool armed = false;  // the signal has been beyond the hysteresis since the last edge
  bool any = false;    // a trigger came already, at `last`
  uint64_t last = 0;
};

// Where the stream fires: the first frame at or past the level (rising: at or above it,
// falling: at or below it) once armed, and no sooner than the holdoff after the last
// trigger. An edge inside the holdoff is let go: the signal must arm again.
struct EdgeScan {
  uint64_t count = 0;  // triggers in the span
};

// Scans `count` frames whose first is stream frame `index`, calling found(stream index)
// for each trigger in order; found returns false to stop there (the state then stands
// just after that trigger, and the scan's count includes it).
template <class Found>
EdgeScan scanEdges(EdgeState& state, const EdgeSettings& settings, const int16_t* frames, std::size_t count,
                   uint64_t index, Found&& found) {
  EdgeScan scan;
  if (settings.level == 0) return scan;
  // Falling edges are rising ones of the negated signal: one loop for both.
  const int32_t sign = settings.slope == Slope::rising ? 1 : -1;
  const int32_t level = sign * settings.level;
  const int32_t arm = level - settings.hysteresis;
  const int16_t* x = frames + (settings.channel == 0 ? 0 : 1);
  for (std::size_t i = 0; i < count; ++i) {
    const int32_t v = sign * x[2 * i];
    if (!state.armed) {
      state.armed = v < arm || (settings.hysteresis == 0 && v < level);
      continue;
    }
    if (v < level) continue;
    state.armed = false;
    const uint64_t at = index + i;
    if (state.any && at - state.last < settings.holdoffFrames) continue;
    state.any = true;
    state.last = at;
    ++scan.count;
    if (!found(at)) break;
  }
  return scan;
}

inline EdgeScan scanEdges(EdgeState& state, const EdgeSettings& settings, const int16_t* frames, std::size_t count,
                          uint64_t index) {
  return scanEdges(state, settings, frames, count, index, [](uint64_t) { return true; });
}
// A break in the stream (a new stream, a gap, frames lost): nothing before it arms an
// edge after it, and the holdoff of a trigger before it is over.
inline void breakEdges(EdgeState& state) { state = {}; }
