// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of a callback that a C library (libpulse, libpipewire) calls: no exception may
// unwind through the library's frames. Memory that runs out inside goes to noMemory (a
// stream's failure, or a flag its caller reads); anything else ends the program here.
#include <new>

template <class Body, class NoMemory>
void cCallback(Body&& body, NoMemory&& noMemory) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    noMemory();
  }
}
