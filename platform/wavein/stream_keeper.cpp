// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/stream_keeper.h"

#include <algorithm>

namespace {
// The look that would find a silent source stalled comes this long after its limit: a
// timer set for the limit itself could find it reached but not passed, and look again.
constexpr auto pastStallLimit = std::chrono::milliseconds(1);
}  // namespace

StreamKeeper::Clock::duration StreamKeeper::stallLimitFor(uint32_t rate, std::size_t deliveryFrames) {
  const std::size_t frames = std::max<std::size_t>(graphCycle::bufferFrames, deliveryFrames);
  return std::max<Clock::duration>(minimumStall, 3 * frameClock::timeOfFrame(frames, std::max(rate, 1u)));
}

StreamKeeper::StreamKeeper(FrameSink& sink, KeeperSetup setup)
    : sink_(sink),
      setup_(std::move(setup)),
      stall_(setup_.stallLimit > Clock::duration::zero() ? setup_.stallLimit
                                                         : stallLimitFor(setup_.rate, setup_.deliveryFrames)),
      lastFrames_(Clock::now()),
      lastWanted_(lastFrames_.load()) {}

void StreamKeeper::frames(const void* data, std::size_t count) {
  if (count == 0 || hasFailed()) return;
  lastFrames_.store(Clock::now(), std::memory_order_relaxed);
  sink_.frames(data, count);
}

void StreamKeeper::skipped(uint64_t frames) {
  if (!hasFailed()) sink_.skipped(frames);
}

void StreamKeeper::failed(MMRESULT code, std::string_view reason) {
  if (state_.exchange(State::failed, std::memory_order_seq_cst) == State::failed) return;
  sink_.failed(code, reason);
}

bool StreamKeeper::change(State from, State to) {
  return state_.compare_exchange_strong(from, to, std::memory_order_seq_cst);
}

// Asked right after a delivery that filled a buffer, the queue says nothing until the
// program queues its next one: a buffer queued since the last look counts as wanted.
bool StreamKeeper::anythingWanted() { return buffersWanted() || sink_.streamWanted(); }

bool StreamKeeper::buffersWanted() {
  const uint64_t queued = queued_.load(std::memory_order_seq_cst);
  const bool requeued = queued != queuedSeen_;
  queuedSeen_ = queued;
  return requeued || sink_.framesWanted() != 0;
}

StreamKeeper::Decision StreamKeeper::look(Clock::time_point now) {
  switch (state_.load(std::memory_order_acquire)) {
    case State::failed: return {Verdict::stop, Clock::time_point::max()};
    case State::resting: return {Verdict::rest, Clock::time_point::max()};
    default: break;
  }
  const bool wanted = anythingWanted();
  if (wanted) {
    lastWanted_ = now;
  } else if (now - lastWanted_ >= setup_.restAfter) {
    // Listening first, so that a buffer queued from then on wakes the rest.
    if (listen() && change(State::listening, State::resting)) return {Verdict::rest, Clock::time_point::max()};
    if (hasFailed()) return {Verdict::stop, Clock::time_point::max()};
    lastWanted_ = now;
  }
  const Clock::time_point lastFrames = lastFrames_.load(std::memory_order_relaxed);
  const auto silent = now - lastFrames;
  if (silent > stall_) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
    failed(MMSYSERR_NODRIVER, setup_.name + " : aucun échantillon depuis " + std::to_string(seconds) + " s");
    return {Verdict::stop, Clock::time_point::max()};
  }
  Clock::time_point next = lastFrames + stall_ + pastStallLimit;
  if (!wanted) next = std::min(next, lastWanted_ + setup_.restAfter);
  return {Verdict::go, next};
}

// This and bufferQueued() are one handshake, and both its halves must stay seq_cst:
// here the state is stored and then the queued count read, there the count is raised
// and then the state read. Sequential consistency lets at most one of the two reads
// miss the other side's write, so either this sees the buffer or the queuing sees the
// listener and wakes it. With release and acquire instead, both reads may miss: the
// loop sleeps for good with a buffer queued.
bool StreamKeeper::listen() {
  if (!change(State::streaming, State::listening)) return false;
  // Asked again once listening, so that a buffer queued meanwhile is not missed (a
  // reader that opens queues nothing, but calls bufferQueued() too).
  if (buffersWanted()) {
    change(State::listening, State::streaming);
    return false;
  }
  return true;
}

void StreamKeeper::stopListening() { change(State::listening, State::streaming); }

void StreamKeeper::resumed(Clock::time_point now, std::optional<uint64_t> lost) {
  if (!change(State::resting, State::streaming)) stopListening();
  lastFrames_.store(now, std::memory_order_relaxed);
  lastWanted_ = now;
  queuedSeen_ = queued_.load(std::memory_order_seq_cst);
  armedFor_ = {};
  if (!lost || *lost > 0) skipped(lost.value_or(0));
}

bool StreamKeeper::rearm(Clock::time_point next, Clock::time_point now) {
  if (armedFor_ != Clock::time_point{} && armedFor_ > now && armedFor_ <= next) return false;
  armedFor_ = next;
  return true;
}

void StreamKeeper::setWake(void (*wake)(void*), void* data) {
  wake_ = wake;
  wakeData_ = data;
}

// The other half of listen()'s handshake: seq_cst, as it says.
void StreamKeeper::bufferQueued() {
  queued_.fetch_add(1, std::memory_order_seq_cst);
  const State s = state_.load(std::memory_order_seq_cst);
  if ((s == State::listening || s == State::resting) && wake_) wake_(wakeData_);
}
