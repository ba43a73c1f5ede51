// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/trigger_worker.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>

#include "platform/wavein/stream_tap.h"

namespace {
constexpr std::size_t chunkFrames = 4096;

// The setup in two words the window stores and the worker loads whole.
uint64_t edgeWordOf(const TriggerSetup& s) {
  return static_cast<uint16_t>(s.edge.level) | uint64_t{static_cast<uint16_t>(std::clamp(s.edge.hysteresis, 0, 65535))}
                                                     << 16 |
         uint64_t{s.edge.channel != 0} << 32 | uint64_t{s.edge.slope == Slope::falling} << 33 | uint64_t{s.single}
                                                                                                    << 34;
}
uint64_t geometryWordOf(const TriggerSetup& s) {
  // Microseconds in 32 bits: more than an hour, far beyond any holdoff asked.
  const auto micros = static_cast<uint32_t>(std::lround(std::clamp(s.holdoffSeconds, 0.0, 4000.0) * 1e6));
  return micros | uint64_t{static_cast<uint8_t>(std::clamp(s.lead, 0, 255))} << 32 |
         uint64_t{static_cast<uint8_t>(std::clamp(s.preFrames, 0, 255))} << 40;
}
}  // namespace

TriggerWorker::TriggerWorker(StreamTap& tap, std::function<void()> wake)
    : tap_(tap), wake_(std::move(wake)), chunk_(2 * chunkFrames) {
  setSetup({});
  thread_ = std::thread([this] { loop(); });
}

TriggerWorker::~TriggerWorker() {
  control_.fetch_or(quitBit, std::memory_order_acq_rel);
  control_.notify_one();
  thread_.join();
}

void TriggerWorker::setSetup(const TriggerSetup& s) {
  edgeWord_.store(edgeWordOf(s), std::memory_order_release);
  geometryWord_.store(geometryWordOf(s), std::memory_order_release);
}

TriggerSetup TriggerWorker::setup() const {
  const uint64_t e = edgeWord_.load(std::memory_order_acquire), g = geometryWord_.load(std::memory_order_acquire);
  TriggerSetup s;
  s.edge.level = static_cast<int16_t>(static_cast<uint16_t>(e & 0xFFFF));
  s.edge.hysteresis = static_cast<int32_t>((e >> 16) & 0xFFFF);
  s.edge.channel = static_cast<int>((e >> 32) & 1);
  s.edge.slope = (e >> 33) & 1 ? Slope::falling : Slope::rising;
  s.single = ((e >> 34) & 1) != 0;
  s.holdoffSeconds = static_cast<double>(g & 0xFFFFFFFF) / 1e6;
  s.lead = static_cast<int>((g >> 32) & 0xFF);
  s.preFrames = static_cast<int>((g >> 40) & 0xFF);
  return s;
}

void TriggerWorker::setInterval(std::chrono::microseconds tick) {
  tickMicros_.store(std::max<int64_t>(tick.count(), 1000), std::memory_order_relaxed);
}

void TriggerWorker::start(uint64_t from) {
  startFrom_.store(from, std::memory_order_relaxed);
  control_.fetch_or(runBit, std::memory_order_release);
  control_.notify_one();
}

void TriggerWorker::stop() { control_.fetch_and(~runBit, std::memory_order_release); }

uint64_t TriggerWorker::arm(uint64_t from) {
  armFrom_.store(from, std::memory_order_relaxed);
  return armed_.fetch_add(1, std::memory_order_release) + 1;
}

void TriggerWorker::resetCounts() {
  triggers_.store(0, std::memory_order_relaxed);
  perSecond_.store(0, std::memory_order_relaxed);
  resets_.fetch_add(1, std::memory_order_release);
}

const TriggerPicture* TriggerWorker::take() {
  if ((ready_.load(std::memory_order_acquire) & fresh) == 0) return nullptr;
  front_ = ready_.exchange(front_, std::memory_order_acq_rel) & ~fresh;
  return &pictures_[front_];
}

void TriggerWorker::loop() {
  // Named, so that its wake-ups and time can be told from the others'.
  pthread_setname_np(pthread_self(), "trazan-trigger");
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    const uint32_t c = control_.load(std::memory_order_acquire);
    if (c & quitBit) break;
    if (!(c & runBit)) {
      // Nothing read: the tap's source need not work for this reader.
      reader_.reset();
      control_.wait(c, std::memory_order_acquire);
      next = std::chrono::steady_clock::now();
      continue;
    }
    run();
    // One tick's frames at a time: a picture per display frame at most, and a wake of
    // this thread per display frame however fast the edges come.
    next += std::chrono::microseconds(tickMicros_.load(std::memory_order_relaxed));
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
  reader_.reset();
}

void TriggerWorker::begin() {
  reader_ = std::make_unique<TapReader>(tap_);
  fresh_ = true;
  edges_ = {};
  recentCount_ = 0;
  rate_ = 0;
  const uint64_t newest = reader_->position();
  uint64_t from = std::min(startFrom_.load(std::memory_order_relaxed), newest);
  // The frames since the window started it, as they were while this thread woke: when
  // they are one run with what the reader reads next.
  const StreamTap::Run run = from < newest ? tap_.runAt(from) : StreamTap::Run{};
  if (run.rate == 0 || run.end < newest) from = newest;
  rate_ = run.rate;
  scanned_ = from;
  windowStart_ = from;
  windowTriggers_ = 0;
  while (scanned_ < newest) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(chunkFrames, newest - scanned_));
    if (!tap_.readBack(scanned_, n, chunk_.data())) {
      edges_ = {};
      scanned_ = newest;
      break;
    }
    scan(chunk_.data(), n, scanned_);
  }
}

void TriggerWorker::breakAt() {
  breakEdges(edges_);
  // Triggers whose pictures would run over the break will never be complete.
  recentCount_ = 0;
}

void TriggerWorker::scan(const int16_t* frames, std::size_t count, uint64_t index) {
  if (!shotTaken_) {
    EdgeSettings e = setup_.edge;
    e.holdoffFrames = static_cast<uint64_t>(std::llround(setup_.holdoffSeconds * rate_));
    uint64_t counted = 0;
    scanEdges(edges_, e, frames, count, index, [&](uint64_t at) {
      // Single: edges before the arming are not the shot, nor counted.
      if (setup_.single && at < armAt_) return true;
      if (windowTriggers_++ == 0) windowFirst_ = at;
      windowLast_ = at;
      ++counted;
      if (!setup_.single) {
        recent_[recentCount_++ % recentSize] = at;
        return true;
      }
      shotTaken_ = true;
      shot_ = at;
      shotOf_.store(seenArm_, std::memory_order_release);
      return false;
    });
    if (counted > 0) triggers_.fetch_add(counted, std::memory_order_relaxed);
  }
  scanned_ = index + count;
  // Per second of the stream: from the first to the last trigger when there are two,
  // else the count over the frames.
  const uint64_t span = scanned_ - windowStart_;
  if (rate_ > 0 && span >= rate_) {
    const double r = windowTriggers_ >= 2 && windowLast_ > windowFirst_
                         ? static_cast<double>(windowTriggers_ - 1) * rate_ / static_cast<double>(windowLast_ - windowFirst_)
                         : static_cast<double>(windowTriggers_) * rate_ / static_cast<double>(span);
    perSecond_.store(r, std::memory_order_relaxed);
    windowStart_ = scanned_;
    windowTriggers_ = 0;
  }
}

void TriggerWorker::takeControls() {
  const TriggerSetup s = setup();
  const bool edgeChanged = !(s.edge == setup_.edge && s.single == setup_.single);
  setup_ = s;
  if (edgeChanged) breakAt();
  if (const uint64_t r = resets_.load(std::memory_order_acquire); r != seenResets_) {
    seenResets_ = r;
    windowStart_ = scanned_;
    windowTriggers_ = 0;
  }
  if (const uint64_t a = armed_.load(std::memory_order_acquire); a != seenArm_) {
    seenArm_ = a;
    armAt_ = armFrom_.load(std::memory_order_relaxed);
    shotTaken_ = false;
  }
}

void TriggerWorker::run() {
  takeControls();
  if (!reader_) begin();

  for (;;) {
    const TapReader::Span span = reader_->read(chunk_.data(), chunkFrames);
    if (span.frames == 0 && span.overrun == 0 && !span.newStream && !span.gapMarked) break;
    // Frames written after a setting or an arming are searched with it, however long ago
    // this run began: the window sets, then the frames come.
    takeControls();
    const uint64_t at = reader_->position() - span.frames;
    // A fresh reader's first frames begin a stream for it; they go on from what was
    // read back before them unless the source itself broke there.
    const bool goesOn = fresh_ && span.overrun == 0 && at == scanned_ && tap_.runAt(at).begin < at;
    fresh_ = false;
    // Also when the reader began at the newest frame, where nothing was read back to
    // give the rate: the holdoff and the trigger rate count in it.
    if (span.rate != 0) rate_ = span.rate;
    if ((span.newStream || span.overrun != 0 || span.gapMarked) && !goesOn) breakAt();
    scan(chunk_.data(), span.frames, at);
  }
  publishNewest(reader_->position());
}

void TriggerWorker::publishNewest(uint64_t end) {
  const uint64_t after = static_cast<uint64_t>(triggerPictureFrames - setup_.lead - setup_.preFrames);
  if (setup_.single) {
    if (shotTaken_ && published_ != shot_ + 1 && shot_ + after <= end && publish(shot_)) published_ = shot_ + 1;
    return;
  }
  // The newest trigger whose frames are all in.
  const uint64_t kept = std::min<uint64_t>(recentCount_, recentSize);
  for (uint64_t k = 0; k < kept; ++k) {
    const uint64_t at = recent_[(recentCount_ - 1 - k) % recentSize];
    if (at + 1 <= published_) return;  // nothing newer than what the window has
    if (at + after > end) continue;
    if (publish(at)) {
      published_ = at + 1;
      return;
    }
  }
}

bool TriggerWorker::publish(uint64_t trigger) {
  const auto before = static_cast<uint64_t>(setup_.lead + setup_.preFrames);
  if (trigger < before) return false;
  const uint64_t first = trigger - before;
  // The picture is one run of the source, or none: a break inside it would be a lie.
  const StreamTap::Run run = tap_.runAt(first);
  if (run.rate == 0 || run.end < first + triggerPictureFrames) return false;
  TriggerPicture& p = pictures_[back_];
  if (!tap_.readBack(first, triggerPictureFrames, p.frames.data())) return false;
  p.serial = ++serial_;
  p.firstFrame = first;
  p.rate = run.rate;
  p.trigger = static_cast<int>(before);
  p.single = setup_.single;
  p.arming = seenArm_;
  back_ = ready_.exchange(back_ | fresh, std::memory_order_acq_rel) & ~fresh;
  if (wake_) wake_();
  return true;
}
