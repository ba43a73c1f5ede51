// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace {
// Installs a terminate handler that reports an uncaught bad_alloc with a plain write, which
// allocates nothing, and hands other endings to the handler that was there before.
std::terminate_handler previous = nullptr;

[[noreturn]] void ended() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      static constexpr char text[] = "trazan: out of memory\n";
      [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
      std::_Exit(1);
    } catch (...) {
    }
  }
  if (previous) previous();
  std::abort();
}
}  // namespace

void endOnOutOfMemory() {
  const std::terminate_handler before = std::set_terminate(ended);
  // On a second call the handler replaced is ended itself; keeping it as previous would make ended
  // call itself without end.
  if (before != ended) previous = before;
}
