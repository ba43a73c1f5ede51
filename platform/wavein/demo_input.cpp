// SPDX-License-Identifier: GPL-3.0-or-later
// Built-in signal generator: two sines in a 2:3 ratio (440 Hz on the left at half of
// full scale, 660 Hz on the right at three tenths), paced by the monotonic clock. The
// signals are the same physical ones at every rate, so slow rates alias as sampled
// signals do. Frames due are computed from the elapsed time, never accumulated, so the
// stream neither drifts nor stalls. A buffer is handed over when its last frame is due,
// and with no buffer queued the generator sleeps.
#include <sys/prctl.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/wavein/input_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
// Frame counts times nanoseconds overflow 64 bits within hours.
__extension__ typedef __int128 Wide;

constexpr uint32_t leftHz = 440, rightHz = 660;
constexpr double leftAmplitude = 0.5 * 32768, rightAmplitude = 0.3 * 32768;
constexpr uint32_t maxRate = 192000;

int16_t sineSample(uint64_t n, uint32_t hz, uint32_t rate, double amplitude, double phase) {
  // Whole-cycle part removed in integers, so the phase stays exact however long it runs.
  const double cycle = static_cast<double>((n * hz) % rate) / rate;
  return static_cast<int16_t>(std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * cycle + phase)));
}

// One tone's samples at one rate. They repeat every rate / gcd(hz, rate) frames, so one
// period computed once serves the whole stream.
class Tone {
 public:
  Tone(uint32_t hz, uint32_t rate, double amplitude, double phase) : period_(rate / std::gcd(hz, rate)) {
    samples_.resize(period_);
    for (uint32_t n = 0; n < period_; ++n) samples_[n] = sineSample(n, hz, rate, amplitude, phase);
  }
  int16_t operator()(uint64_t n) const { return samples_[n % period_]; }

 private:
  uint32_t period_;
  std::vector<int16_t> samples_;
};

class DemoStream final : public InputStream {
 public:
  explicit DemoStream(const PCMWAVEFORMAT& f)
      : format_(f),
        left_(leftHz, f.wf.nSamplesPerSec, leftAmplitude, 0.0),
        right_(rightHz, f.wf.nSamplesPerSec, rightAmplitude, std::numbers::pi / 4) {
    chunkFrames_ = std::max<uint32_t>(1, f.wf.nSamplesPerSec / 500);  // about 2 ms of frames
    scratch_.resize(static_cast<std::size_t>(chunkFrames_) * f.wf.nBlockAlign);
  }
  ~DemoStream() override {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  MMRESULT start(FrameSink& sink, std::string&) override {
    thread_ = std::thread([this, &sink] { run(sink); });
    return MMSYSERR_NOERROR;
  }

  void bufferQueued() override {
    {
      std::lock_guard lock(m_);
      queued_ = true;
      queuedAt_ = Clock::now();
    }
    cv_.notify_all();
  }

 private:
  void run(FrameSink& sink) {
    // A buffer is due at an exact instant; the default slack of a sleeping thread (50 µs)
    // would hold every pass back by as much.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    const uint32_t rate = format_.wf.nSamplesPerSec;
    const Clock::time_point t0 = Clock::now();
    // The frame due at t: the last one whose time has come.
    const auto frameAt = [&](Clock::time_point t) -> uint64_t {
      const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count();
      return elapsed <= 0 ? 0 : static_cast<uint64_t>(static_cast<Wide>(elapsed) * rate / 1'000'000'000);
    };
    uint64_t produced = 0;
    bool drained = true;  // the last frames handed over filled every queued buffer
    std::unique_lock lock(m_);
    while (!stop_) {
      // Taken before asking, so a buffer queued from here on wakes the wait below.
      const bool requeued = queued_;
      queued_ = false;
      lock.unlock();
      const std::size_t wanted = sink.framesWanted();
      lock.lock();
      if (wanted == 0) {
        // No buffer to record into: these frames are lost, as on a device, and nothing
        // needs computing until a buffer comes.
        produced = frameAt(Clock::now());
        drained = true;
        cv_.wait(lock, [this] { return stop_ || queued_; });
        continue;
      }
      // A buffer queued after the others were filled takes the frames from then on.
      if (drained && requeued) produced = std::max(produced, frameAt(queuedAt_));
      drained = false;
      const uint64_t due = frameAt(Clock::now());
      uint64_t handed = 0;
      while (produced < due) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunkFrames_, due - produced));
        fill(produced, n);
        lock.unlock();
        sink.frames(scratch_.data(), n);
        lock.lock();
        produced += n;
        handed += n;
      }
      if (handed >= wanted) {
        drained = true;
        continue;
      }
      // Next hand-over when the queued buffers are full, or in about 2 ms when the sink
      // cannot tell.
      const uint64_t next = produced + (wanted == FrameSink::unknownWanted ? chunkFrames_ : wanted - handed);
      const auto wake = t0 + std::chrono::nanoseconds(static_cast<int64_t>((static_cast<Wide>(next) * 1'000'000'000 + rate - 1) / rate));
      cv_.wait_until(lock, wake, [this] { return stop_; });
    }
  }

  void fill(uint64_t first, uint32_t n) {
    const int channels = format_.wf.nChannels;
    const bool eightBit = format_.wBitsPerSample == 8;
    unsigned char* out = reinterpret_cast<unsigned char*>(scratch_.data());
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t k = first + i;
      int16_t s[2] = {left_(k), right_(k)};
      if (channels == 1) s[0] = static_cast<int16_t>((s[0] + s[1]) / 2);
      for (int c = 0; c < channels; ++c) {
        if (eightBit) {
          *out++ = static_cast<unsigned char>((s[c] >> 8) + 128);
        } else {
          std::memcpy(out, &s[c], 2);
          out += 2;
        }
      }
    }
  }

  PCMWAVEFORMAT format_;
  Tone left_, right_;
  uint32_t chunkFrames_;
  std::vector<char> scratch_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool queued_ = false;            // a buffer was queued since the thread last asked
  Clock::time_point queuedAt_{};   // when
  std::thread thread_;
};

class DemoBackend final : public InputBackend {
 public:
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string&) override {
    caps = {};
    caps.wMid = 0;
    caps.wPid = 0;
    caps.vDriverVersion = 0x0100;
    std::strncpy(caps.szPname, "Générateur de démonstration", sizeof caps.szPname - 1);
    caps.dwFormats = 0x0FFF;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (f.wf.nSamplesPerSec > maxRate) {
      reason = std::to_string(f.wf.nSamplesPerSec) + " échantillons par seconde : trop rapide pour le générateur";
      return WAVERR_BADFORMAT;
    }
    stream = std::make_unique<DemoStream>(f);
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

std::unique_ptr<InputBackend> makeDemoBackend() { return std::make_unique<DemoBackend>(); }
