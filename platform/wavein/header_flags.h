// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A header's flags cross threads: read with polledFlags (wave_types.h), written here with a
// release store, so that what was written into the buffer before is seen with them.
#include <atomic>

#include "platform/wavein/wave_types.h"

inline void setHeaderFlags(WAVEHDR& h, uint32_t flags) {
  std::atomic_ref<uint32_t>(h.dwFlags).store(flags, std::memory_order_release);
}
