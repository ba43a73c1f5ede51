// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instrument's buffer, and the cycle a stream asks its sound server for. A server's
// graph runs in cycles of a power of two frames at its own rate (48 kHz as a rule). The
// picture needs fresh frames about once a display frame, which is the usual default
// cycle, 1024 frames (21.3 ms): a stream that must ask for a latency (an ALSA period, a
// PulseAudio fragment) asks for that, whatever its rate, so that it neither drags every
// other program of the graph down to a short cycle nor holds the picture back. A long
// cycle brings several buffers at once; they complete in order, none lost.
#include <cstdint>

namespace graphCycle {

// The frames of one of the instrument's buffers.
constexpr uint32_t bufferFrames = 200;

constexpr uint32_t graphRate = 48000, cycle = 1024;

// The cycle in frames at rate, rounded up so that the server rounds it down to the
// cycle and no lower.
constexpr uint32_t framesAt(uint32_t rate) {
  return static_cast<uint32_t>((uint64_t{cycle} * rate + graphRate - 1) / graphRate);
}

}  // namespace graphCycle
