// SPDX-License-Identifier: GPL-3.0-or-later
// A recording as the program makes one: a tap written at a card's pace (200-frame
// deliveries at 44.1 kHz, a stereo sine) and the recorder writing it to a WAV file.
//   trazan_recording_bench SECONDS [FOLDER]
// Prints tab-separated figures: the recorder thread's CPU as a share of one core, the
// frames the tap could not hand over in time, and the frames written and recorded.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/tap_recorder.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr std::size_t deliveryFrames = 200;

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// CPU seconds of one thread of this process, to the nanosecond (the scheduler's count).
double threadCpu(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  stat >> ns;
  return ns / 1e9;
}

std::vector<long> threads() {
  std::vector<long> ids;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ids.push_back(std::atol(e->d_name));
    ::closedir(d);
  }
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string path = folder + "/trazan-recording-bench-" + std::to_string(::getpid()) + ".wav";

  StreamTap tap;
  tap.begin(rate);
  // The recorder first, so that every frame written is one it should record.
  const auto start = std::chrono::steady_clock::now();
  TapRecorder recorder(tap, path, rate);
  long recorderId = 0;  // its thread: the only one besides this one so far
  for (long id : threads())
    if (id != threadId()) recorderId = id;
  std::atomic<bool> done{false};
  uint64_t written = 0;
  std::thread feeder([&] {
    std::vector<int16_t> buffer(2 * deliveryFrames);
    auto next = std::chrono::steady_clock::now();
    uint64_t n = 0;
    while (!done.load(std::memory_order_relaxed)) {
      for (std::size_t i = 0; i < deliveryFrames; ++i, ++n) {
        const double phase = 2 * std::numbers::pi * 1000.0 * static_cast<double>(n) / rate;
        buffer[2 * i] = static_cast<int16_t>(std::lround(16000 * std::sin(phase)));
        buffer[2 * i + 1] = static_cast<int16_t>(std::lround(8000 * std::sin(phase / 4)));
      }
      tap.write(buffer.data(), deliveryFrames);
      written += deliveryFrames;
      next += std::chrono::microseconds(1'000'000 * deliveryFrames / rate);
      std::this_thread::sleep_until(next);
    }
  });

  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = threadCpu(recorderId);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  feeder.join();
  recorder.stop();
  recorder.waitEnded(std::chrono::seconds(10));
  uint64_t recorded = 0;
  for (const TapRecorder::File& f : recorder.files()) recorded += f.frames;
  for (const TapRecorder::File& f : recorder.files()) std::remove(f.path.c_str());

  std::printf("recorder cpu\t%.3f\t%%\n", 100 * cpu / wall);
  std::printf("overrun frames\t%llu\tframes\n", static_cast<unsigned long long>(recorder.overrunFrames()));
  std::printf("frames written\t%llu\tframes\n", static_cast<unsigned long long>(written));
  std::printf("frames recorded\t%llu\tframes\n", static_cast<unsigned long long>(recorded));
  std::printf("seconds\t%.1f\ts\n", wall);
  return recorder.error().empty() ? 0 : 1;
}
