// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spectrum_worker.h"

#include <algorithm>
#include <cmath>

#include "platform/wavein/stream_tap.h"

namespace {
// As long as the largest transform, so a change of size finds its frames already in the ring, if
// that many were gathered unbroken.
constexpr std::size_t ringFrames = RealFft::largest;
constexpr std::size_t chunkFrames = 4096;
constexpr std::size_t binsMax = RealFft::largest / 2 + 1;
// The readouts change this often at most: a text that changes faster cannot be read,
// and reading a peak costs more than the spectrum's own arithmetic.
constexpr std::chrono::milliseconds readoutEvery{100};
// A new spectrum once a quarter of its frames are new, or at the display's rate when
// that comes later: three quarters of overlap follow every change a window of the
// size can show, and painting the same picture over again for a few new frames would
// cost most of what the window costs.
constexpr std::chrono::milliseconds progressEvery{200};
// At 16384 frames a hop is 4096, about 85 ms at 48000 frames per second.
constexpr uint64_t hopOf(int size) { return static_cast<uint64_t>(size) / 4; }
}  // namespace

SpectrumWorker::SpectrumWorker(StreamTap& tap, std::function<void()> wake)
    : tap_(tap), wake_(std::move(wake)), chunk_(2 * chunkFrames), power_(binsMax) {
  // Every buffer takes its largest size once, and compute() copies into it without resizing. A
  // frame's vectors are therefore longer than its spectrum: readers must go by shape.size.
  for (auto& f : frames_)
    for (auto& c : f.channels) {
      c.power.assign(binsMax, 0.0f);
      c.hold.assign(binsMax, 0.0f);
    }
  for (int c = 0; c < 2; ++c) {
    history_[c].assign(ringFrames, 0.0f);
    average_[c].assign(binsMax, 0.0f);
    hold_[c].assign(binsMax, 0.0f);
  }
  // Started last, since loop() uses the buffers filled above.
  thread_ = std::thread([this] { loop(); });
}

SpectrumWorker::~SpectrumWorker() {
  {
    // Set under the mutex, or the worker could test its condition, miss the notice and sleep on
    // while join() waits.
    const std::lock_guard lock(m_);
    quit_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

void SpectrumWorker::setSettings(const SpectrumSettings& s) {
  {
    const std::lock_guard lock(m_);
    // Equal settings must not raise changed_, which forces a spectrum and a readout before a hop
    // of new frames is in.
    if (s == settings_) return;
    settings_ = s;
    changed_ = true;
  }
  cv_.notify_one();
}

void SpectrumWorker::setInterval(std::chrono::microseconds tick) {
  const std::lock_guard lock(m_);
  // At least 1 ms, as a zero tick would let loop() spin when step() returns 0.
  tick_ = std::max(tick, std::chrono::microseconds{1000});
}

void SpectrumWorker::setRunning(bool run) {
  {
    const std::lock_guard lock(m_);
    if (running_ == run) return;
    running_ = run;
  }
  cv_.notify_one();
}

void SpectrumWorker::lookBack(std::optional<uint64_t> end) {
  {
    const std::lock_guard lock(m_);
    // An end already computed is not asked for again unless another request is pending. An empty
    // end also forgets the last one, so the same place can be computed anew.
    if (end == lookedBack_ && !lookBack_) return;
    lookBack_ = end;
    if (!end) lookedBack_.reset();
  }
  cv_.notify_one();
}

void SpectrumWorker::clearHold() {
  {
    const std::lock_guard lock(m_);
    clear_ = true;
  }
  cv_.notify_one();
}

const SpectrumFrame* SpectrumWorker::take() {
  if ((ready_.load(std::memory_order_acquire) & fresh) == 0) return nullptr;
  // The window gives back its old buffer and gets the newest, which stays its own until a later
  // call returns another. A publish between the load and this exchange only makes the buffer
  // newer, as nothing but this call clears the fresh bit.
  front_ = ready_.exchange(front_, std::memory_order_acq_rel) & ~fresh;
  return &frames_[front_];
}

void SpectrumWorker::loop() {
  std::unique_lock lock(m_);
  auto next = std::chrono::steady_clock::now();
  while (!quit_) {
    if (!running_) {
      // Nothing read, nothing held: the tap's source need not work for this reader.
      reader_.reset();
      cv_.wait(lock, [this] { return quit_ || running_ || (lookBack_ && *lookBack_ != lookedBack_); });
      if (!quit_ && !running_ && lookBack_) {
        const uint64_t end = *lookBack_;
        // Copied under the lock, so that the window's thread can change settings while the
        // spectrum is computed unlocked.
        const SpectrumSettings s = settings_;
        lock.unlock();
        const bool done = computeBack(s, end);
        lock.lock();
        // Recorded even when the computation failed, or the wait above would return at once and
        // try the same end for ever. The request is cleared only if no other replaced it
        // meanwhile.
        lookedBack_ = end;
        if (lookBack_ == end) lookBack_.reset();
        if (done) {
          lock.unlock();
          publish();
          lock.lock();
        }
      }
      next = std::chrono::steady_clock::now();
      continue;
    }
    cv_.wait_until(lock, next, [this] { return quit_ || !running_ || changed_ || clear_; });
    if (quit_ || !running_) continue;
    const SpectrumSettings s = settings_;
    const bool changed = changed_, clear = clear_;
    // Cleared before unlocking: a request made during step() raises its flag again and ends the
    // next wait at once.
    changed_ = clear_ = false;
    const auto tick = tick_;
    lock.unlock();
    const uint64_t wanted = step(s, changed, clear);
    lock.lock();
    // Asleep until the frames the next spectrum needs are due, a display frame at least,
    // and never so long that the gathering's progress stops showing.
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick);
    // At 48000 frames per second and a 16.7 ms tick, 4096 wanted frames wait 85 ms, 48 wait the
    // tick, and 16384 are cut from 341 to 200 ms. The inner max keeps the clamp's bounds in order
    // when the tick exceeds 200 ms.
    if (rate_ > 0 && wanted > 0)
      wait = std::clamp(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(wanted) / rate_)),
                        wait, std::max(wait, std::chrono::steady_clock::duration(progressEvery)));
    next = std::chrono::steady_clock::now() + wait;
  }
  reader_.reset();
}

void SpectrumWorker::restart() {
  gathered_ = 0;
  newFrames_ = 0;
}

void SpectrumWorker::drain() {
  for (;;) {
    const TapReader::Span span = reader_->read(chunk_.data(), chunkFrames);
    // A span without frames may still report a break, so only one with nothing at all to say ends
    // the loop.
    if (span.frames == 0 && span.overrun == 0 && !span.newStream && !span.gapMarked) break;
    // At another rate each bin stands for another frequency, so the averages and held peaks no
    // longer apply; a new stream at the same rate keeps them.
    if (span.newStream && span.rate != rate_) {
      rate_ = span.rate;
      streamRate_.store(rate_, std::memory_order_relaxed);
      averaged_ = held_ = {};
    }
    // Before the span's frames are counted: they are the first after the break.
    if (span.newStream || span.overrun != 0 || span.gapMarked) restart();
    constexpr float unit = 1.0f / 32768;
    for (std::size_t i = 0; i < span.frames; ++i) {
      const std::size_t at = (written_ + i) % ringFrames;
      history_[0][at] = chunk_[2 * i] * unit;
      history_[1][at] = chunk_[2 * i + 1] * unit;
    }
    written_ += span.frames;
    gathered_ += span.frames;
    newFrames_ += span.frames;
  }
}

uint64_t SpectrumWorker::step(const SpectrumSettings& s, bool changed, bool clear) {
  if (!reader_) {
    reader_ = std::make_unique<TapReader>(tap_);
    restart();
  }
  if (changed) {
    if (s.size != last_.size || s.window != last_.window) averaged_ = held_ = {};
    if (s.peakHold != last_.peakHold) held_ = {};
    // A first spectrum at a new size must not wait for the planner.
    spectrum_.prepare(s.size, s.window);
    last_ = s;
  }
  if (clear) held_ = {};
  drain();
  const auto need = static_cast<uint64_t>(s.size);
  have_.store(std::min(gathered_, need), std::memory_order_relaxed);
  need_.store(need, std::memory_order_relaxed);
  if (gathered_ < need) return need - gathered_;
  if (rate_ == 0 || !(s.channels[0] || s.channels[1])) return 0;
  // A change or a cleared hold is shown at once, from frames already in the ring.
  if (newFrames_ < hopOf(s.size) && !changed && !clear) return hopOf(s.size) - newFrames_;
  const auto now = std::chrono::steady_clock::now();
  const bool readNow = changed || now - lastReadout_ >= readoutEvery;
  if (readNow) lastReadout_ = now;
  compute(s, readNow, reader_->position());
  // Only after compute(), which weighs the average by this count.
  newFrames_ = 0;
  publish();
  return hopOf(s.size);
}

bool SpectrumWorker::computeBack(const SpectrumSettings& s, uint64_t end) {
  const auto n = static_cast<uint64_t>(s.size);
  // The first test also keeps end - n below from wrapping under zero.
  if (end < n || !(s.channels[0] || s.channels[1])) return false;
  const StreamTap::Run run = tap_.runAt(end - 1);
  if (run.rate == 0 || end - run.begin < n || run.end < end) return false;
  // The frames as if just gathered: the ring ends with them, nothing averaged or held.
  restart();
  written_ = 0;
  for (uint64_t at = end - n; at < end;) {
    const auto k = static_cast<std::size_t>(std::min<uint64_t>(chunkFrames, end - at));
    // A failure midway leaves the ring partly overwritten, but restart() has zeroed gathered_, so
    // no live spectrum is made from the mixture.
    if (!tap_.readBack(at, k, chunk_.data())) return false;
    constexpr float unit = 1.0f / 32768;
    for (std::size_t i = 0; i < k; ++i) {
      history_[0][(written_ + i) % ringFrames] = chunk_[2 * i] * unit;
      history_[1][(written_ + i) % ringFrames] = chunk_[2 * i + 1] * unit;
    }
    written_ += k;
    at += k;
  }
  rate_ = run.rate;
  averaged_ = held_ = {};
  if (s.size != last_.size || s.window != last_.window) spectrum_.prepare(s.size, s.window);
  last_ = s;
  compute(s, true, end);
  // The next spectrum of the live stream gathers its frames again.
  restart();
  return true;
}

void SpectrumWorker::compute(const SpectrumSettings& s, bool readNow, uint64_t endFrame) {
  const auto n = static_cast<std::size_t>(s.size);
  const std::size_t bins = n / 2 + 1;
  const SpectrumShape shape{static_cast<double>(rate_), s.size, s.window};
  // The average weighs the new spectrum by the time its new frames took.
  const float weight =
      s.averaging > 0 ? static_cast<float>(std::exp(-static_cast<double>(newFrames_) / (rate_ * s.averaging))) : 0.0f;
  // Needs written_ to be at least n. In a ring of 8 with 10 written and n = 4, start is 6 and
  // first is 2: two frames from the end, then two from the beginning.
  const std::size_t start = (written_ - n) % ringFrames;
  const std::size_t first = std::min(n, ringFrames - start);
  SpectrumFrame& f = frames_[back_];
  for (int c = 0; c < 2; ++c) {
    ChannelSpectrum& out = f.channels[c];
    out.present = s.channels[c];
    if (!out.present) {
      // A channel switched off forgets its past, so that it starts afresh when it returns.
      averaged_[c] = held_[c] = false;
      peaks_[c].reset();
      distortions_[c].reset();
      continue;
    }
    const std::vector<float>& ring = history_[c];
    spectrum_.compute({ring.data() + start, first}, {ring.data(), n - first}, s.window, {power_.data(), bins});
    float* avg = average_[c].data();
    // With a time constant of 1 s, 4096 new frames at 48000 per second keep about 0.92 of the old
    // average. Without a past, keep is 0 and the new power is taken whole.
    const float keep = averaged_[c] ? weight : 0.0f;
    for (std::size_t k = 0; k < bins; ++k) avg[k] = power_[k] + keep * (avg[k] - power_[k]);
    if (s.peakHold) {
      float* hold = hold_[c].data();
      if (held_[c])
        for (std::size_t k = 0; k < bins; ++k) hold[k] = std::max(hold[k], avg[k]);
      else
        std::copy(avg, avg + bins, hold);
      std::copy(hold, hold + bins, out.hold.begin());
    }
    // Copied out because the three frames rotate: the one filled next holds an older spectrum, so
    // the running average must live outside them.
    std::copy(avg, avg + bins, out.power.begin());
    // Between readouts the last peak and distortion are repeated with the newer spectrum.
    if (readNow) {
      const std::span<const float> p{avg, bins};
      peaks_[c] = highestPeak(p, shape);
      distortions_[c].reset();
      if (s.distortion && peaks_[c]) distortions_[c] = harmonicDistortion(p, shape, *peaks_[c]);
    }
    out.peak = peaks_[c];
    out.distortion = distortions_[c];
    averaged_[c] = true;
    held_[c] = s.peakHold;
  }
  f.shape = shape;
  f.hold = s.peakHold;
  f.endFrame = endFrame;
  f.serial = ++serial_;
}

void SpectrumWorker::publish() {
  // From the initial 0 in back_ and 2 in ready_, the first publish stores 4 (buffer 0, fresh) and
  // leaves 2 to fill next. A spectrum the window never took comes back here and is overwritten.
  back_ = ready_.exchange(back_ | fresh, std::memory_order_acq_rel) & ~fresh;
  // Both callers have released m_, so the callback may call the setters without deadlock.
  if (wake_) wake_();
}
