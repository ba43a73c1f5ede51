// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
struct Completion {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};
}  // namespace

Bounded runBounded(std::chrono::milliseconds wait, std::function<void()> call) {
  auto c = std::make_shared<Completion>();
  std::thread worker;
  try {
    worker = std::thread([c, call = std::move(call)]() mutable {
      call();
      call = nullptr;  // what the call owns goes with it, on this thread
      std::lock_guard lock(c->m);
      c->done = true;
      c->cv.notify_all();
    });
  } catch (const std::system_error&) {
    return Bounded::noThread;
  }
  std::unique_lock lock(c->m);
  if (c->cv.wait_for(lock, wait, [&] { return c->done; })) {
    lock.unlock();
    worker.join();
    return Bounded::done;
  }
  worker.detach();
  return Bounded::timedOut;
}
