// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectra of the whole input stream, computed on a thread of their own from the
// layer's tap, at the display's rate or once a quarter of a spectrum's frames are new,
// whichever comes later. The thread keeps the latest frames of both channels, and when
// a spectrum is due transforms the newest frames of each channel that is on, averages, holds peaks, reads the peaks, and hands the result over
// to the window's thread through three buffers: one exchange publishes a finished
// spectrum, the window takes the newest when it paints, and neither ever waits.
//
// A break in the stream (a new stream, a gap the source reported, frames this reader was
// too late for) starts the gathering again: a spectrum across a break would be wrong.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "spectrum/peak_readout.h"
#include "spectrum/power_spectrum.h"

class StreamTap;
class TapReader;

struct SpectrumSettings {
  int size = 16384;  // frames per transform: a power of two, 1024 to 65536
  WindowKind window = WindowKind::hann;
  double averaging = 0;  // time constant of the exponential average, seconds; 0: none
  bool peakHold = false;
  bool distortion = false;         // read the harmonic distortion of each peak
  std::array<bool, 2> channels{};  // A, B: which are computed
  friend bool operator==(const SpectrumSettings&, const SpectrumSettings&) = default;
};

struct ChannelSpectrum {
  bool present = false;
  std::vector<float> power;  // size / 2 + 1 bins: full-scale sine on a bin = 1
  std::vector<float> hold;   // the highest power each bin has had, with peak hold
  std::optional<Peak> peak;
  std::optional<double> distortion;
};

struct SpectrumFrame {
  uint64_t serial = 0;  // 0: nothing computed yet
  SpectrumShape shape;
  bool hold = false;
  uint64_t endFrame = 0;  // the tap's frame count just after its newest sample
  std::array<ChannelSpectrum, 2> channels;
};

class SpectrumWorker {
 public:
  // wake: called on the worker's thread after each spectrum is published.
  SpectrumWorker(StreamTap& tap, std::function<void()> wake);
  ~SpectrumWorker();
  SpectrumWorker(const SpectrumWorker&) = delete;
  SpectrumWorker& operator=(const SpectrumWorker&) = delete;

  void setSettings(const SpectrumSettings& s);
  void setInterval(std::chrono::microseconds tick);
  // Running, it reads the tap from its newest frame on; stopped, it lets the tap go and
  // sleeps until asked again, the last spectrum staying where it is.
  void setRunning(bool run);
  // Stopped: the spectrum of the frames the tap still holds just before `end` (a tap
  // index), once, as the picture looked back at moves; nothing: none. The frames must be
  // one run of the source, as many as a spectrum needs.
  void lookBack(std::optional<uint64_t> end);
  void clearHold();

  // The window's side: the newest spectrum published since the last call, or null.
  const SpectrumFrame* take();

  // How far the gathering of the frames one spectrum needs has come.
  struct Filling {
    uint64_t have = 0, need = 0;
  };
  Filling filling() const { return {have_.load(std::memory_order_relaxed), need_.load(std::memory_order_relaxed)}; }
  // The rate of the stream it gathers from; 0 before it has seen one.
  uint32_t streamRate() const { return streamRate_.load(std::memory_order_relaxed); }

 private:
  void loop();
  // The frames still wanted before the next spectrum is due.
  uint64_t step(const SpectrumSettings& s, bool changed, bool clear);
  void drain();
  void restart();
  void compute(const SpectrumSettings& s, bool readNow, uint64_t endFrame);
  // The look back's spectrum, from frames read back from the tap; false when it does not
  // hold them.
  bool computeBack(const SpectrumSettings& s, uint64_t end);
  void publish();

  StreamTap& tap_;
  std::function<void()> wake_;

  // Shared with the window's thread, under m_.
  std::mutex m_;
  std::condition_variable cv_;
  SpectrumSettings settings_;
  bool changed_ = true, clear_ = false, running_ = false, quit_ = false;
  std::optional<uint64_t> lookBack_;  // asked for and not computed yet
  std::optional<uint64_t> lookedBack_;  // the last computed
  std::chrono::microseconds tick_{16667};

  // Three frames: the worker fills back_, the window reads front_, ready_ holds the
  // third and, in its fresh bit, whether it is newer than front_.
  static constexpr unsigned fresh = 4;
  std::array<SpectrumFrame, 3> frames_;
  unsigned back_ = 0, front_ = 1;
  std::atomic<unsigned> ready_{2};
  std::atomic<uint64_t> have_{0}, need_{0};
  std::atomic<uint32_t> streamRate_{0};

  // The worker's own.
  std::unique_ptr<TapReader> reader_;
  std::vector<int16_t> chunk_;
  std::array<std::vector<float>, 2> history_;  // the newest frames, as a ring
  std::size_t written_ = 0;                     // frames into the rings since the start
  uint64_t gathered_ = 0;                       // unbroken frames in them
  uint64_t newFrames_ = 0;                      // since the last spectrum
  uint32_t rate_ = 0;
  SpectrumSettings last_{};
  PowerSpectrum spectrum_;
  std::vector<float> power_;
  std::array<std::vector<float>, 2> average_, hold_;
  std::array<bool, 2> averaged_{}, held_{};  // whether average_ and hold_ hold a channel's past
  std::array<std::optional<Peak>, 2> peaks_;
  std::array<std::optional<double>, 2> distortions_;
  std::chrono::steady_clock::time_point lastReadout_{};
  uint64_t serial_ = 0;
  std::thread thread_;
};
