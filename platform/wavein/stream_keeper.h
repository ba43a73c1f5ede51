// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The policy of a live input, held once for every backend: a source rests (lets its
// device or stream go) while nothing is wanted, comes back when a buffer is queued or a
// reader of the whole stream opens, is reported once when it stops delivering or
// fails, and tells the buffers where it skipped frames. A backend supplies only its
// library's glue: it hands its frames to the keeper, asks it what to do after a
// delivery or when its timer fires, and lets the device go or takes it back as told.
//
// The delivering side (frames, skipped, failed) runs one thread at a time, and so does
// the looking side (look, listen, resumed, rearm): the same thread (the capture loop, a
// sound server's loop) or two (a server's real-time thread delivering, its loop
// looking); bufferQueued() on any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wavein/c_callback.h"
#include "platform/wavein/frame_clock.h"
#include "platform/wavein/graph_cycle.h"
#include "platform/wavein/input_backend.h"

struct KeeperSetup {
  uint32_t rate = 0;
  std::string name;  // the source as its texts name it: "ALSA « default »"
  // The most frames one delivery of the source can hold (a period, a device's buffer):
  // a source is not given up on before it had the time to bring three of them.
  std::size_t deliveryFrames = 0;
  // How long nothing may be wanted before the source rests: longer than any gap between
  // two passes, so a running instrument never rests. Zero for a source that costs
  // nothing to stop (one paced by the clock).
  frameClock::Clock::duration restAfter = std::chrono::milliseconds(500);
  // Delivering nothing this long while wanted is a failure; zero for stallLimitFor's.
  frameClock::Clock::duration stallLimit{};
};

class StreamKeeper final : public FrameSink {
 public:
  using Clock = frameClock::Clock;

  // How long a wanted source may bring nothing before it counts as gone: longer than a
  // server takes to start a stream, link it or come back from a short suspend.
  static constexpr auto minimumStall = std::chrono::seconds(5);
  // How long a sound server has to answer: under the layer's own bound on a call (5 s),
  // so that the box says which server is silent; a probe that chooses among servers
  // waits a second.
  static constexpr auto serverAnswerLimit = std::chrono::seconds(4);
  static constexpr auto serverProbeLimit = std::chrono::seconds(1);
  // max(5 s, three of the instrument's buffers or of the source's deliveries).
  static Clock::duration stallLimitFor(uint32_t rate, std::size_t deliveryFrames);

  StreamKeeper(FrameSink& sink, KeeperSetup setup);

  // ---- the delivering side --------------------------------------------------------
  void frames(const void* data, std::size_t count) override;
  void skipped(uint64_t frames) override;
  // Reported to the sink once; the first report wins.
  void failed(MMRESULT code, std::string_view reason) override;
  std::size_t framesWanted() override { return sink_.framesWanted(); }
  std::size_t framesWantedWithin(std::size_t batch) override { return sink_.framesWantedWithin(batch); }
  bool streamWanted() override { return sink_.streamWanted(); }
  bool hasFailed() const { return state_.load(std::memory_order_acquire) == State::failed; }

  enum class Verdict {
    go,    // go on; look again by `next` at the latest
    rest,  // let the device go: resting from now on, until the wake is called
    stop,  // the source failed (reported already)
  };
  // What a look at the source decides, and by when to look again.
  struct Decision {
    Verdict verdict;
    Clock::time_point next;
  };
  Decision look(Clock::time_point now);
  // For a loop that sleeps while nothing is wanted without resting: true when it may
  // (nothing was queued meanwhile); a buffer queued then calls the wake.
  bool listen();
  void stopListening();
  // The source is back after a rest, `lost` frames later; none when it cannot tell.
  void resumed(Clock::time_point now, std::optional<uint64_t> lost);
  bool resting() const { return state_.load(std::memory_order_acquire) == State::resting; }
  // For a loop with one timer: whether the timer must be set for `next` (sooner than it
  // is, or gone off already), which this then remembers.
  bool rearm(Clock::time_point next, Clock::time_point now);

  // Called, on the thread that queued a buffer, while the source listens or rests.
  void setWake(void (*wake)(void*), void* data);

  // ---- the program's side ---------------------------------------------------------
  void bufferQueued();

  const KeeperSetup& setup() const { return setup_; }

 private:
  // One state for both sides. listening and resting are the two in which a queued
  // buffer calls the wake; failed is for good, and no other change undoes it.
  enum class State {
    streaming,  // delivering, or about to
    listening,  // the loop sleeps while nothing is wanted, the device kept
    resting,    // the device let go until a buffer is queued
    failed,     // reported; the source stops
  };

  bool anythingWanted();
  bool buffersWanted();
  // from -> to, unless another change came first (a failure on the delivering side).
  bool change(State from, State to);

  FrameSink& sink_;
  const KeeperSetup setup_;
  const Clock::duration stall_;
  std::atomic<Clock::time_point> lastFrames_;  // written by both sides
  Clock::time_point lastWanted_, armedFor_{};
  uint64_t queuedSeen_ = 0;
  std::atomic<uint64_t> queued_{0};
  std::atomic<State> state_{State::streaming};
  void (*wake_)(void*) = nullptr;
  void* wakeData_ = nullptr;
};

// A stream whose library calls back with frames (a sound server's loop): its keeper is
// made when it starts, and a queued buffer reaches it once the stream runs.
class KeptStream : public InputStream {
 public:
  void bufferQueued() final {
    if (StreamKeeper* k = running_.load(std::memory_order_acquire)) k->bufferQueued();
  }

 protected:
  // wake: called with data while the keeper listens and a buffer is queued.
  StreamKeeper& keep(FrameSink& sink, KeeperSetup setup, void (*wake)(void*), void* data) {
    keeper_.emplace(sink, std::move(setup));
    keeper_->setWake(wake, data);
    return *keeper_;
  }
  // From now on the program's queued buffers reach the keeper.
  void running() { running_.store(&*keeper_, std::memory_order_release); }
  StreamKeeper& keeper() { return *keeper_; }
  // A callback of the server's library, once the keeper is made: out of memory inside
  // is the stream's failure.
  template <class Body>
  void guarded(Body&& body) noexcept {
    cCallback(body, [this] { keeper_->failed(MMSYSERR_NOMEM, {}); });
  }

 private:
  std::optional<StreamKeeper> keeper_;  // the delivering side only, once made
  std::atomic<StreamKeeper*> running_{nullptr};
};
