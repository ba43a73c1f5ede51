// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound server's graph runs in cycles of a power of two frames at its own rate (48 kHz
// as a rule), rounding a client's latency down to one. A stream asks for such a cycle:
// the shortest that still brings a buffer's 200 frames, never under 256 (5.3 ms, not to
// drag every other program's latency down) and never over the usual default of 1024,
// which slow rates leave alone.
#include <cstdint>

namespace graphCycle {

constexpr uint32_t graphRate = 48000, shortest = 256, usualDefault = 1024;
constexpr uint32_t bufferFrames = 200;

// The cycle in frames at graphRate.
constexpr uint32_t cycleFor(uint32_t rate) {
  const uint64_t wanted = (uint64_t{bufferFrames} * graphRate + rate - 1) / (rate ? rate : 1);
  uint32_t cycle = shortest;
  while (cycle < wanted && cycle < usualDefault) cycle *= 2;
  return cycle;
}

// The same cycle in frames at rate, rounded up so that the server rounds it down to the
// cycle and no lower.
constexpr uint32_t framesAt(uint32_t rate) {
  return static_cast<uint32_t>((uint64_t{cycleFor(rate)} * rate + graphRate - 1) / graphRate);
}

}  // namespace graphCycle
