// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the X server reports a window's pixels changed inside a rectangle (DAMAGE), on a
// connection and a thread of its own: one time per flush of the window's owner.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Before any other use of Xlib in the process, since the watch's connection has a thread
// of its own.
void initXlibThreads();

class DamageWatch {
 public:
  // clock: the time base of the times noted (ns). Ends the program if the X server of
  // DISPLAY cannot report damage.
  DamageWatch(unsigned long window, int x, int y, int width, int height, std::size_t capacity, int64_t (*clock)());
  ~DamageWatch();
  // The times noted so far, in order; complete once the watch is destroyed.
  std::vector<int64_t> times() const;

 private:
  struct X;
  void run(int x, int y, int width, int height);

  std::unique_ptr<X> x_;
  int64_t (*clock_)();
  std::vector<int64_t> times_;
  std::atomic<std::size_t> count_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
