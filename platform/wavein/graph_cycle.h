// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instrument's buffer, and the cycles a stream asks for. A sound server's graph runs
// in cycles of a power of two frames at its own rate (48 kHz as a rule), the shortest
// that any of its streams asks for; the picture needs fresh frames about once a
// display frame.
#include <cstdint>

namespace graphCycle {

// The frames of one of the instrument's buffers.
constexpr uint32_t bufferFrames = 200;

constexpr uint32_t graphRate = 48000;

// About one display frame, 1024 frames (21.3 ms): what an input paced by the clock
// hands over at a time, and the period of a card read directly, which has no graph.
constexpr uint32_t displayCycle = 1024;

// The longest cycle a server's graph runs at unless told otherwise (PipeWire's default
// clock.max-quantum), 2048 frames (42.7 ms): what a stream asks for when it must ask
// for a latency (an ALSA period through a server's plugin, a PulseAudio fragment). Asking
// the longest, it never drags the cycle the other programs asked for down, and a
// PulseAudio null sink, which wakes twice per fragment, wakes half as often as for one
// of a display frame. A cycle brings about ten buffers at 44.1 kHz; they complete in
// order, none lost, and the screen shows the last.
constexpr uint32_t serverCycle = 2048;

// A cycle in frames at rate, rounded up so that the server rounds it down to the cycle
// and no lower.
constexpr uint32_t framesAt(uint32_t rate, uint32_t cycle) {
  return static_cast<uint32_t>((uint64_t{cycle} * rate + graphRate - 1) / graphRate);
}

}  // namespace graphCycle
