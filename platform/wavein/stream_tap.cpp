// SPDX-License-Identifier: GPL-3.0-or-later
// The ring is written without a lock, so a reader checks after copying that the writer
// has not come round over what it copied: the writer announces how far it is about to
// write (claimed_) before it writes, and a reader drops what lies under that.
#include "platform/wavein/stream_tap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t ringMask = StreamTap::capacity - 1;
static_assert((StreamTap::capacity & ringMask) == 0, "the ring's size is a power of two");

uint32_t pack(int16_t left, int16_t right) {
  return static_cast<uint16_t>(left) | static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16;
}

}  // namespace

StreamTap::StreamTap()
    : ring_(std::make_unique<std::atomic<uint32_t>[]>(capacity)), marks_(std::make_unique<Mark[]>(markCapacity)) {}

StreamTap::~StreamTap() = default;

void StreamTap::mark(uint32_t rate, uint64_t gap) {
  const uint64_t m = marked_.load(std::memory_order_relaxed);
  Mark& slot = marks_[m % markCapacity];
  // A reader that sees the slot change while it reads it drops what it read.
  slot.seq.store(~uint64_t{0}, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.at.store(written_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot.gap.store(gap, std::memory_order_relaxed);
  slot.rate.store(rate, std::memory_order_relaxed);
  slot.seq.store(m, std::memory_order_release);
  marked_.store(m + 1, std::memory_order_release);
}

void StreamTap::begin(uint32_t rate) {
  rate_.store(rate, std::memory_order_relaxed);
  mark(rate, 0);
}

void StreamTap::skip(uint64_t frames) { mark(0, frames); }

void StreamTap::write(const int16_t* frames, std::size_t count) {
  if (count == 0) return;
  const uint64_t w = written_.load(std::memory_order_relaxed);
  // More than the ring holds: only the newest frames can still be read.
  const std::size_t from = count > capacity ? count - capacity : 0;
  claimed_.store(w + count, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = from; i < count; ++i)
    ring_[(w + i) & ringMask].store(pack(frames[2 * i], frames[2 * i + 1]), std::memory_order_relaxed);
  written_.store(w + count, std::memory_order_release);
}

void StreamTap::setReaderHook(void (*hook)(void*), void* data) {
  std::lock_guard lock(hookMutex_);
  hook_ = hook;
  hookData_ = data;
}

TapReader::TapReader(StreamTap& tap) : tap_(tap) {
  tap_.readers_.fetch_add(1, std::memory_order_acq_rel);
  // Marks first: one published after this look lies at or after the position taken next.
  nextMark_ = tap_.marked_.load(std::memory_order_acquire);
  rate_ = tap_.rate_.load(std::memory_order_relaxed);
  position_ = tap_.written_.load(std::memory_order_acquire);
  std::lock_guard lock(tap_.hookMutex_);
  if (tap_.hook_) tap_.hook_(tap_.hookData_);
}

TapReader::~TapReader() { tap_.readers_.fetch_sub(1, std::memory_order_acq_rel); }

TapReader::Span TapReader::read(int16_t* out, std::size_t maxFrames) {
  Span s;
  const uint64_t w = tap_.written_.load(std::memory_order_acquire);
  const uint64_t marked = tap_.marked_.load(std::memory_order_acquire);
  const uint64_t oldest = w > StreamTap::capacity ? w - StreamTap::capacity : 0;
  if (position_ < oldest) {
    s.overrun = oldest - position_;
    position_ = oldest;
  }
  // Marks this reader is too far behind to have seen are gone; the rate of the next one
  // it can still read stands for the stream from there on.
  if (marked - nextMark_ > StreamTap::markCapacity) {
    nextMark_ = marked - StreamTap::markCapacity;
    s.newStream = true;
  }
  uint64_t end = w;  // where these frames stop: the frames written, or the next mark
  while (nextMark_ < marked) {
    const StreamTap::Mark& slot = tap_.marks_[nextMark_ % StreamTap::markCapacity];
    const uint64_t seq = slot.seq.load(std::memory_order_acquire);
    const uint64_t at = slot.at.load(std::memory_order_relaxed);
    const uint64_t gap = slot.gap.load(std::memory_order_relaxed);
    const uint32_t rate = slot.rate.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq != nextMark_ || slot.seq.load(std::memory_order_relaxed) != seq) {
      // Written over meanwhile: the writer is a whole ring of marks ahead.
      ++nextMark_;
      s.newStream = true;
      continue;
    }
    // A mark ahead ends these frames; one where they would begin applies to them once
    // a frame follows it, so that a Span never reports news without frames.
    if (at > position_ || (at == position_ && position_ == w)) {
      if (at > position_) end = at;
      break;
    }
    if (rate != 0) {
      rate_ = rate;
      s.newStream = true;
    } else if (!fresh_) {
      // A gap before a reader's first frame is no news to it: those begin a stream for it.
      s.gapMarked = true;
      s.gap += gap;
    }
    ++nextMark_;
  }
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(maxFrames, end - position_));
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t v = tap_.ring_[(position_ + i) & ringMask].load(std::memory_order_relaxed);
    out[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    out[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
  }
  // What the writer had begun to write over while they were copied is lost as well.
  std::atomic_thread_fence(std::memory_order_acquire);
  const uint64_t claimed = tap_.claimed_.load(std::memory_order_relaxed);
  const uint64_t safe = claimed > StreamTap::capacity ? claimed - StreamTap::capacity : 0;
  std::size_t lost = 0;
  if (position_ < safe) lost = static_cast<std::size_t>(std::min<uint64_t>(safe - position_, n));
  if (lost > 0) {
    std::memmove(out, out + 2 * lost, (n - lost) * 2 * sizeof(int16_t));
    s.overrun += lost;
  }
  position_ += n;
  s.frames = n - lost;
  if (fresh_ && s.frames > 0) {
    s.newStream = true;
    fresh_ = false;
  }
  s.rate = rate_;
  overrunTotal_ += s.overrun;
  gapTotal_ += s.gap;
  if (s.gapMarked) ++gapCount_;
  return s;
}

namespace {
// The oldest frame a copy can still trust, given how far the writer has claimed.
uint64_t oldestKept(uint64_t claimed) { return claimed > StreamTap::capacity ? claimed - StreamTap::capacity : 0; }
}  // namespace

bool StreamTap::readBack(uint64_t from, std::size_t count, int16_t* out) const {
  const uint64_t w = written_.load(std::memory_order_acquire);
  if (count > capacity || from > w || w - from < count) return false;
  if (from < oldestKept(claimed_.load(std::memory_order_relaxed))) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t v = ring_[(from + i) & ringMask].load(std::memory_order_relaxed);
    out[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    out[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
  }
  // As a reader's copy: what the writer began to write over meanwhile is not the frame.
  std::atomic_thread_fence(std::memory_order_acquire);
  return from >= oldestKept(claimed_.load(std::memory_order_relaxed));
}

StreamTap::Run StreamTap::runAt(uint64_t frame) const {
  Run r;
  const uint64_t marked = marked_.load(std::memory_order_acquire);
  const uint64_t w = written_.load(std::memory_order_acquire);
  const uint64_t oldest = oldestKept(claimed_.load(std::memory_order_relaxed));
  if (frame >= w || frame < oldest) return r;
  r.begin = oldest;
  r.end = w;
  bool begun = false;  // the mark that begins the run has been met
  const uint64_t first = marked > markCapacity ? marked - markCapacity : 0;
  for (uint64_t m = marked; m-- > first;) {
    const Mark& slot = marks_[m % markCapacity];
    const uint64_t seq = slot.seq.load(std::memory_order_acquire);
    const uint64_t at = slot.at.load(std::memory_order_relaxed);
    const uint32_t rate = slot.rate.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Written over meanwhile: the marks before it are gone too.
    if (seq != m || slot.seq.load(std::memory_order_relaxed) != seq) break;
    if (at > frame) {
      r.end = std::min(r.end, at);
      continue;
    }
    if (!begun) {
      begun = true;
      r.begin = std::max(r.begin, at);
    }
    if (rate != 0) {
      r.rate = rate;
      break;
    }
  }
  // The writer went on meanwhile.
  r.begin = std::max(r.begin, oldestKept(claimed_.load(std::memory_order_relaxed)));
  if (frame < r.begin) r.rate = 0;
  return r;
}
