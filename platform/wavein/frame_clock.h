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

// The account of a stream paced by the clock: frame n is due n / rate after origin, and
// consumed frames have been handed over (or lost). What is due is counted from the
// origin every time, never added up wake by wake: the fraction of a frame a wake leaves
// stays in the elapsed time for the next, so the stream neither drifts nor stalls
// however late or early the wakes fall.
struct Pace {
  Clock::time_point origin{};
  uint32_t rate = 1;
  uint64_t consumed = 0;

  // Frames due by t (and ahead more) that have not been handed over.
  uint64_t dueBy(Clock::time_point t, uint64_t ahead = 0) const {
    const uint64_t due = framesIn(t - origin, rate) + ahead;
    return due > consumed ? due - consumed : 0;
  }
  // When frame n of the stream is due.
  Clock::time_point timeOf(uint64_t n) const { return origin + timeOfFrame(n, rate); }
  // When the next n frames are all due.
  Clock::time_point whenNext(uint64_t n) const { return timeOf(consumed + n); }
};

}  // namespace frameClock
