// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window on a real display, fed as a sound server feeds the tap: 256 frames
// every 5.8 ms at 44.1 kHz, two tones, both channels on, N = 16384, Hann. Measures
//   - from the writing of a spectrum's newest frame to the end of the painting that
//     showed it (median, 99th percentile, largest), in milliseconds and display frames;
//   - the process's CPU with the window shown, less the same time with it hidden (the
//     writer alone): what the window costs;
//   - spectra painted per second.
//   trazan_spectrum_latency [SECONDS]   (under an X server: QT_QPA_PLATFORM=xcb)
// Prints name<TAB>value<TAB>unit<TAB>how lines.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <numbers>
#include <thread>
#include <vector>

#include "dialogs/spectre.h"
#include "platform/wavein/stream_tap.h"
#include "platform/widgets/widget_defaults.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t chunk = 256;
constexpr double rate = 44100;

// The GUI thread's CPU time (the main thread's: its tid is the pid).
double guiSeconds() {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(getpid()));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void pumpFor(double seconds) {
  QTimer done;
  done.setSingleShot(true);
  QEventLoop loop;
  QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
  done.start(static_cast<int>(seconds * 1000));
  loop.exec();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  initWidgetDefaults();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;

  StreamTap tap;
  // When each chunk was written, by chunk number.
  std::vector<Clock::time_point> written(static_cast<std::size_t>((3 * seconds + 10) * rate / chunk) + 16);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<int16_t> frames(2 * chunk);
    tap.begin(static_cast<uint32_t>(rate));
    auto next = Clock::now();
    for (std::size_t c = 0; c < written.size() && !stop.load(); ++c) {
      for (std::size_t i = 0; i < chunk; ++i) {
        const double t = static_cast<double>(c * chunk + i) / rate;
        frames[2 * i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 1000 * t)));
        frames[2 * i + 1] = static_cast<int16_t>(std::lround(8192 * std::sin(2 * std::numbers::pi * 3000 * t)));
      }
      next += std::chrono::nanoseconds(static_cast<long long>(1e9 * chunk / rate));
      std::this_thread::sleep_until(next);
      tap.write(frames.data(), chunk);
      written[c] = Clock::now();
    }
  });

  QWidget main;
  Spectre window(&main, tap, [] { return InstrumentState{true, {true, true}, {2, 2}}; });
  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(seconds * 200));
  bool measuring = false;
  window.onPainted = [&](const SpectrumFrame& f) {
    if (!measuring || f.endFrame < chunk) return;
    const auto painted = Clock::now();
    latencies.push_back(std::chrono::duration<double, std::milli>(painted - written[f.endFrame / chunk - 1]).count());
  };

  // The writer alone, then with the window shown.
  pumpFor(1);
  double c0 = cpuSeconds(), g0 = guiSeconds();
  auto t0 = Clock::now();
  pumpFor(seconds);
  const double guiAlone = (guiSeconds() - g0) / std::chrono::duration<double>(Clock::now() - t0).count();
  const double alone = (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
  window.show();
  pumpFor(2);  // the first spectrum needs 16384 frames, and the plan its measuring
  measuring = true;
  c0 = cpuSeconds();
  g0 = guiSeconds();
  t0 = Clock::now();
  pumpFor(seconds);
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const double shown = (cpuSeconds() - c0) / elapsed;
  const double gui = (guiSeconds() - g0) / elapsed - guiAlone;
  measuring = false;
  stop = true;
  writer.join();

  const double hz = window.screen() && window.screen()->refreshRate() >= 10 ? window.screen()->refreshRate() : 60;
  const double frameMs = 1000 / hz;
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
  };
  const char* how = "bench/spectrum_latency.cpp: a thread writes 256 frames every 5.8 ms into a tap, window shown on xcb";
  std::printf(
      "spectrum window cpu\t%.2f\t%% of a core\t%s; CPU of the process shown %.2f %% less hidden %.2f %%: "
      "%.2f %% on the GUI thread, %.2f %% on the others\n",
      100 * (shown - alone), how, 100 * shown, 100 * alone, 100 * gui, 100 * (shown - alone - gui));
  std::printf("spectrum latency median\t%.1f\tms\t%s; %.2f display frames of %.1f ms\n", at(0.5), how, at(0.5) / frameMs,
              frameMs);
  std::printf("spectrum latency 99th percentile\t%.1f\tms\t%s; %.2f display frames\n", at(0.99), how, at(0.99) / frameMs);
  std::printf("spectrum latency largest\t%.1f\tms\t%s; %.2f display frames\n", latencies.empty() ? 0.0 : latencies.back(),
              how, (latencies.empty() ? 0.0 : latencies.back()) / frameMs);
  std::printf("spectra painted\t%.1f\tper second\t%s; display %.0f Hz\n", static_cast<double>(latencies.size()) / elapsed,
              how, hz);
  return 0;
}
