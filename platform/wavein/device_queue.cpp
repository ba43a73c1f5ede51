// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/device_queue.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/wavein/error_text.h"
#include "platform/wavein/header_flags.h"

namespace {

// Frames that follow a buffer's last frame in one delivery, kept for the next buffer; a
// delivery larger than this is a backlog nobody should see.
constexpr std::size_t carryBytes = 16 * 1024;

}  // namespace

DeviceQueue::DeviceQueue(uint16_t blockAlign, void (*notify)(), std::shared_ptr<ErrorReasons> reasons,
                         std::chrono::microseconds pieceGap)
    : blockAlign_(std::max<uint16_t>(blockAlign, 1)),
      notify_(notify),
      reasons_(std::move(reasons)),
      carry_(carryBytes),
      pieceGap_(pieceGap) {}

bool DeviceQueue::enter() {
  // Deliveries can come from two threads of one server (data and control); they take
  // turns here, never with the GUI thread, which only waits for them to leave.
  bool expected = false;
  while (!busy_.compare_exchange_weak(expected, true, std::memory_order_seq_cst)) {
    expected = false;
    std::this_thread::yield();
  }
  if (stopped_.load(std::memory_order_seq_cst)) {
    busy_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void DeviceQueue::leave() { busy_.store(false, std::memory_order_release); }

void DeviceQueue::wake() const {
  if (notify_) notify_();
}

void DeviceQueue::complete(WAVEHDR& h, std::size_t bytes) {
  h.dwBytesRecorded = static_cast<uint32_t>(bytes);
  setHeaderFlags(h, (polledFlags(h) & ~WHDR_INQUEUE) | WHDR_DONE);
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void DeviceQueue::completeAllQueued() {
  const std::size_t tail = tail_.load(std::memory_order_seq_cst);
  while (head_.load(std::memory_order_relaxed) != tail) {
    complete(*ring_[head_.load(std::memory_order_relaxed) % capacity], filled_);
    filled_ = 0;
  }
  // Only the GUI thread, with deliveries shut out, or a delivery holding the queue get
  // here: a carry nobody claimed goes.
  int ready = carryReady;
  if (carryState_.compare_exchange_strong(ready, carryNone)) carried_ = 0;
}

void DeviceQueue::feedTap(StreamTap& tap, const PCMWAVEFORMAT& format) {
  if (!tap_) tap_.emplace(tap, format);
}

bool DeviceQueue::streamWanted() { return tap_ && tap_->wanted(); }

void DeviceQueue::forgetStaleCarry() {
  if (carryStale_.exchange(false, std::memory_order_acq_rel)) {
    carried_ = 0;
    carryFrom_ = 0;
  }
}

void DeviceQueue::skipped(uint64_t frames) {
  if (!started_.load(std::memory_order_acquire) || !enter()) return;
  if (tap_) tap_->skip(frames);
  // Whatever was kept, or begun, came before the frames lost: the next buffer starts
  // with the next frame delivered.
  carryStale_.store(true, std::memory_order_release);
  filled_ = 0;
  leave();
}

void DeviceQueue::frames(const void* data, std::size_t count) {
  if (!started_.load(std::memory_order_acquire) || !enter()) return;
  if (!started_.load(std::memory_order_relaxed)) return leave();
  // Where these frames stand in the tap; without one, buffers say nothing of it.
  const std::optional<uint64_t> first = tap_ ? std::optional<uint64_t>(tap_->next()) : std::nullopt;
  if (tap_) tap_->write(data, count);

  const char* p = static_cast<const char*>(data);
  std::size_t bytes = count * blockAlign_;
  const uint64_t end = first.value_or(0) + count;
  if (pieceGap_.count() > 0 && head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire) &&
      std::chrono::steady_clock::now() - lastCompletion_ < pieceGap_) {
    // What the GUI thread holds meanwhile cannot grow: these are lost after it.
    if (!addToCarry(p, bytes, end)) carryStale_.store(true, std::memory_order_release);
    return leave();
  }

  bool completed = false;
  // Fills the queued headers in order from frames that end at tap index `until`; false
  // when none is left to fill.
  const auto pour = [&](const char*& from, std::size_t& left, uint64_t until) {
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    while (left > 0) {
      const std::size_t head = head_.load(std::memory_order_relaxed);
      if (head == tail) return false;
      WAVEHDR& h = *ring_[head % capacity];
      if (filled_ == 0) h.reserved = 0;
      if (filled_ == 0 && first) setStreamFrame(h, until - left / blockAlign_);
      const std::size_t take = std::min<std::size_t>(h.dwBufferLength - filled_, left);
      std::memcpy(h.lpData + filled_, from, take);
      filled_ += take;
      from += take;
      left -= take;
      if (filled_ >= h.dwBufferLength) {
        complete(h, filled_);
        filled_ = 0;
        completed = true;
      }
    }
    return true;
  };

  // What the last delivery left starts this one, unless the GUI thread is using it.
  int ready = carryReady;
  if (carryState_.compare_exchange_strong(ready, carryTaken, std::memory_order_acquire)) {
    forgetStaleCarry();
    const char* c = carry_.data() + carryFrom_;
    std::size_t left = carried_;
    pour(c, left, carryEnd_);  // what finds no buffer is dropped with the rest of the backlog
    carried_ = 0;
    carryState_.store(carryNone, std::memory_order_release);
  }
  const bool room = pour(p, bytes, end);
  if (completed && pieceGap_.count() > 0) lastCompletion_ = std::chrono::steady_clock::now();
  // Anything else is dropped, as a recording device drops frames nobody queued for, and
  // with them whatever was kept from before them (the GUI thread may hold it now).
  if (!room && bytes > 0 && !(completed && addToCarry(p, bytes, end)))
    carryStale_.store(true, std::memory_order_release);
  leave();
  if (completed) wake();
}

bool DeviceQueue::addToCarry(const char* p, std::size_t bytes, uint64_t end) {
  int ready = carryReady, none = carryNone;
  if (!carryState_.compare_exchange_strong(ready, carryTaken, std::memory_order_acquire) &&
      !carryState_.compare_exchange_strong(none, carryTaken, std::memory_order_acquire))
    return false;
  forgetStaleCarry();
  std::size_t held = carried_.load(std::memory_order_relaxed);
  if (held == 0) carryFrom_ = 0;
  bytes = bytes / blockAlign_ * blockAlign_;
  const std::size_t room = carry_.size() / blockAlign_ * blockAlign_;
  if (bytes > room) {
    p += bytes - room;
    bytes = room;
  }
  const std::size_t old = std::min(held, room - bytes);  // the newest of what is held
  if (carryFrom_ + held - old > 0) std::memmove(carry_.data(), carry_.data() + carryFrom_ + held - old, old);
  carryFrom_ = 0;
  std::memcpy(carry_.data() + old, p, bytes);
  carryEnd_ = end;
  held = old + bytes;
  carried_ = held;
  carryState_.store(held > 0 ? carryReady : carryNone, std::memory_order_release);
  return true;
}

void DeviceQueue::failed(MMRESULT code, std::string_view reason) {
  if (closed_.load(std::memory_order_acquire)) return;
  reasons_->set(code, reason);
  failure_.store(code, std::memory_order_seq_cst);
  // Taken back already if the GUI thread holds the queue: it sees the failure itself.
  if (enter()) {
    started_.store(false, std::memory_order_relaxed);
    completeAllQueued();
    leave();
  }
  wake();
}

std::size_t DeviceQueue::framesWantedWithin(std::size_t batch) {
  if (!enter()) return 0;
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  const bool carrying = carryState_.load(std::memory_order_acquire) == carryReady &&
                        !carryStale_.load(std::memory_order_acquire);
  std::size_t have = filled_ + (carrying ? carried_.load() : 0);
  // Up to the end of the next buffer to complete and of those after it within the batch,
  // not of every one queued: a ring of a tenth of a second would come back all at once.
  const std::size_t batchBytes = batch * blockAlign_;
  std::size_t bytes = 0;
  for (std::size_t i = head_.load(std::memory_order_relaxed); i != tail; ++i) {
    const std::size_t length = ring_[i % capacity]->dwBufferLength;
    if (have >= length) {
      have -= length;
      continue;
    }
    const std::size_t more = length - have;
    if (bytes > 0 && bytes + more > batchBytes) break;
    bytes += more;
    have = 0;
  }
  leave();
  return (bytes + blockAlign_ - 1) / blockAlign_;
}

bool DeviceQueue::completeFromCarry(WAVEHDR& h) {
  int ready = carryReady;
  if (!started_.load(std::memory_order_acquire) || carryState_.load(std::memory_order_acquire) != carryReady) return false;
  if (!carryState_.compare_exchange_strong(ready, carryClaimed, std::memory_order_acquire)) return false;
  forgetStaleCarry();
  const bool whole = carried_ >= h.dwBufferLength;
  if (whole) {
    std::memcpy(h.lpData, carry_.data() + carryFrom_, h.dwBufferLength);
    h.reserved = 0;
    if (tap_) setStreamFrame(h, carryEnd_ - carried_ / blockAlign_);
    // What is left, still of the last delivery, starts the next buffer in its turn.
    carryFrom_ += h.dwBufferLength;
    carried_ -= h.dwBufferLength;
    h.dwBytesRecorded = h.dwBufferLength;
    setHeaderFlags(h, (polledFlags(h) & ~WHDR_INQUEUE) | WHDR_DONE);
  }
  carryState_.store(carried_ > 0 ? carryReady : carryNone, std::memory_order_release);
  return whole;
}

MMRESULT DeviceQueue::enqueue(WAVEHDR& h) {
  if (MMRESULT f = failure()) return f;
  h.reserved = 0;  // where its frames come from is said as they come
  // Nothing else queued and a whole buffer waiting: it is this one.
  if (tail_.load(std::memory_order_relaxed) == head_.load(std::memory_order_acquire) && completeFromCarry(h))
    return MMSYSERR_NOERROR;
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= capacity) return MMSYSERR_NOMEM;
  setHeaderFlags(h, (polledFlags(h) & ~WHDR_DONE) | WHDR_INQUEUE);
  ring_[tail % capacity] = &h;
  tail_.store(tail + 1, std::memory_order_seq_cst);
  // A failure reported meanwhile may have missed this header: take it back here.
  if (MMRESULT f = failure_.load(std::memory_order_seq_cst)) {
    takeBack(false);
    return f;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT DeviceQueue::markStarted() {
  if (MMRESULT f = failure()) return f;
  started_.store(true, std::memory_order_release);
  return MMSYSERR_NOERROR;
}

void DeviceQueue::takeBack(bool forGood) {
  if (forGood) closed_.store(true, std::memory_order_release);
  stopped_.store(true, std::memory_order_seq_cst);
  // A delivery inside only copies frames: it leaves within microseconds.
  while (busy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
  started_.store(false, std::memory_order_relaxed);
  completeAllQueued();
  if (!forGood) stopped_.store(false, std::memory_order_release);
  wake();
}

void DeviceQueue::reset() { takeBack(false); }
void DeviceQueue::close() { takeBack(true); }
