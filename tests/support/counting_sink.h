// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of a backend or a capture thread hand a stream as its sink: it counts
// the frames, says how many it wants, and keeps the last failure; and a bounded wait.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/wavein/input_backend.h"

struct CountingSink : FrameSink {
  std::atomic<std::size_t> total{0};
  std::atomic<std::size_t> wanted{200};
  std::atomic<int> failures{0};
  std::mutex m;
  std::string reason;
  void frames(const void*, std::size_t count) override { total += count; }
  void failed(MMRESULT, std::string_view why) override {
    std::lock_guard lock(m);
    reason = why;
    ++failures;
  }
  std::size_t framesWanted() override { return wanted; }
};

// Waits for a condition at most limit; false on a hang.
template <typename F>
bool within(std::chrono::steady_clock::duration limit, F done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
