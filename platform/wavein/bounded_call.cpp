// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/bounded_call.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {
struct Completion {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool outOfMemory = false;
};
}  // namespace

Bounded runBounded(const char* name, std::chrono::milliseconds wait, std::function<void()> call) {
  std::shared_ptr<Completion> c;
  std::thread worker;
  try {
    c = std::make_shared<Completion>();
    worker = std::thread([c, name, call = std::move(call)]() mutable {
      pthread_setname_np(pthread_self(), name);
      bool outOfMemory = false;
      // An exception leaving a thread ends the process; a library that ran out of
      // memory inside the call is the caller's out-of-memory result instead.
      try {
        call();
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
      call = nullptr;  // what the call owns goes with it, on this thread
      std::lock_guard lock(c->m);
      c->outOfMemory = outOfMemory;
      c->done = true;
      c->cv.notify_all();
    });
  } catch (const std::system_error&) {
    return Bounded::noThread;
  } catch (const std::bad_alloc&) {
    return Bounded::noMemory;
  }
  std::unique_lock lock(c->m);
  if (c->cv.wait_for(lock, wait, [&] { return c->done; })) {
    const bool outOfMemory = c->outOfMemory;
    lock.unlock();
    worker.join();
    return outOfMemory ? Bounded::noMemory : Bounded::done;
  }
  worker.detach();
  return Bounded::timedOut;
}
