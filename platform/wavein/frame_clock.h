// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames and time at a rate, in one place: frame counts times nanoseconds (or times
// another rate) overflow 64 bits within hours, so the products are taken in 128 bits.
#include <chrono>
#include <cstdint>

namespace frameClock {

using Clock = std::chrono::steady_clock;
__extension__ typedef __int128 Wide;

// The whole frames that d holds at rate; none for a negative d.
inline uint64_t framesIn(Clock::duration d, uint32_t rate) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns <= 0 || rate == 0 ? 0 : static_cast<uint64_t>(static_cast<Wide>(ns) * rate / 1'000'000'000);
}

// The time of frame n counted from frame 0: the first instant at which framesIn says n.
inline Clock::duration timeOfFrame(uint64_t n, uint32_t rate) {
  if (rate == 0) return Clock::duration::zero();
  const auto ns = (static_cast<Wide>(n) * 1'000'000'000 + rate - 1) / rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(static_cast<int64_t>(ns)));
}

// Frame n of a stream at fromRate, as a frame of the same instant at toRate (rounded down).
inline uint64_t atRate(uint64_t n, uint32_t fromRate, uint32_t toRate) {
  return fromRate == 0 ? 0 : static_cast<uint64_t>(static_cast<Wide>(n) * toRate / fromRate);
}

}  // namespace frameClock
