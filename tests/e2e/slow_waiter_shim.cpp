// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded by pulse_native_test.sh: a thread woken on libpulse's threaded loop while a
// record stream of its own has just become ready gets the loop's lock back only once the
// loop has handed that stream frames, as on a busy machine where the woken thread is slow
// to run and the server's first fragment comes first.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
// The last stream given a read callback, its callback, and whether it has run since.
pa_stream* watched = nullptr;
pa_stream_request_cb_t readOf = nullptr;
std::atomic<bool> delivered{false};

void counted(pa_stream* s, std::size_t bytes, void* data) {
  readOf(s, bytes, data);
  delivered.store(true);
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {

void pa_stream_set_read_callback(pa_stream* s, pa_stream_request_cb_t cb, void* data) {
  static const auto real = next<decltype(&pa_stream_set_read_callback)>("pa_stream_set_read_callback");
  if (cb) {
    watched = s;
    readOf = cb;
    delivered.store(false);
    cb = &counted;
  } else if (s == watched) {
    watched = nullptr;
  }
  real(s, cb, data);
}

void pa_threaded_mainloop_wait(pa_threaded_mainloop* m) {
  static const auto real = next<decltype(&pa_threaded_mainloop_wait)>("pa_threaded_mainloop_wait");
  real(m);
  if (!watched || pa_stream_get_state(watched) != PA_STREAM_READY || delivered.load()) return;
  // Bounded, so that a source that sends nothing only slows the start down.
  pa_threaded_mainloop_unlock(m);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!delivered.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pa_threaded_mainloop_lock(m);
}

}  // extern "C"
