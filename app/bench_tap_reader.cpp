// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bench_tap_reader.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/wavein/stream_tap.h"

namespace {
// Adds up what a reader of the whole stream gets, on a detached thread that empties the tap about
// every 100 ms. The counters are atomic because that thread adds to them while the report reads
// them, and the report stays silent unless a reader was started.
std::atomic<uint64_t> frames{0}, overrun{0}, gaps{0};
std::atomic<bool> reading{false};
}  // namespace

void startBenchTapReader(StreamTap* tapped) {
  if (!std::getenv("TRAZAN_BENCH_TAP") || !tapped) return;
  reading = true;
  // Left running: the program ends with _Exit, its layer with it.
  std::thread([&tap = *tapped] {
    TapReader reader(tap);
    std::vector<int16_t> out(2 * 8192);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Reads repeat until one brings no frames, so a backlog of more than 8192 frames is drained
      // in one wake.
      for (;;) {
        const TapReader::Span s = reader.read(out.data(), 8192);
        frames += s.frames;
        overrun += s.overrun;
        gaps += s.gapMarked;
        if (s.frames == 0) break;
      }
    }
  }).detach();
}

void reportBenchTapReader() {
  if (reading)
    std::fprintf(stderr, "trazan: tap frames %llu, overrun %llu, gaps %llu\n", static_cast<unsigned long long>(frames),
                 static_cast<unsigned long long>(overrun), static_cast<unsigned long long>(gaps));
}
