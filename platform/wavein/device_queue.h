// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buffers queued on one open device, filled by whichever thread delivers frames (a
// capture thread, a sound server's real-time callback, a test). The GUI thread queues
// headers; the delivering side fills and completes them. Nothing here takes a lock the
// GUI thread could hold: queued headers travel through a single-producer ring, and a
// finished one is handed back with one release store of its flags.
//
// The GUI thread takes the buffers back (reset, close, a failure it notices first) by
// raising `stopped` and waiting for a delivery in progress to leave; deliveries check
// `stopped` as they enter, so once it is raised no header is touched from elsewhere.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wavein/wave_types.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/tap_feed.h"

class ErrorReasons;
class StreamTap;

class DeviceQueue final : public FrameSink {
 public:
  static constexpr std::size_t capacity = 32;

  // pieceGap: deliveries this soon after one that filled a buffer are pieces of it.
  DeviceQueue(uint16_t blockAlign, void (*notify)(), std::shared_ptr<ErrorReasons> reasons,
              std::chrono::microseconds pieceGap = std::chrono::microseconds(0));

  // Every frame delivered from now on goes to tap as well, and every skip; before the
  // stream starts, and at most once.
  void feedTap(StreamTap& tap, const PCMWAVEFORMAT& format);

  // FrameSink, from the delivering thread.
  void frames(const void* data, std::size_t count) override;
  void skipped(uint64_t frames) override;
  void failed(MMRESULT code, std::string_view reason) override;
  std::size_t framesWanted() override { return framesWantedWithin(0); }
  std::size_t framesWantedWithin(std::size_t batch) override;
  bool streamWanted() override;

  // GUI thread.
  // Queues h (flags WHDR_INQUEUE); the device's failure code instead when it has failed,
  // with h handed back, or MMSYSERR_NOMEM when the ring is full.
  MMRESULT enqueue(WAVEHDR& h);
  // Frames are taken from now on; the failure code when the device has failed.
  MMRESULT markStarted();
  // Stops taking frames and hands back every queued header with what it holds.
  void reset();
  // As reset, for good: nothing delivered later reaches a header.
  void close();
  MMRESULT failure() const { return failure_.load(std::memory_order_acquire); }

 private:
  bool enter();
  void leave();
  // With the delivering side shut out: every queued header back, frames stop.
  void takeBack(bool forGood);
  void complete(WAVEHDR& h, std::size_t bytes);
  void completeAllQueued();
  // Fills h from the carried frames and hands it back done, when they make a whole buffer.
  bool completeFromCarry(WAVEHDR& h);
  void wake() const;
  // Keeps frames with those carried for the next buffer, unless the GUI holds them
  // (false); the newest when they are more than the carry holds, so that it ends where
  // they end.
  // end: the tap's index just after them.
  bool addToCarry(const char* p, std::size_t bytes, uint64_t end);
  // The carry's holder, as it takes it: frames from before a skip are forgotten.
  void forgetStaleCarry();

  const std::size_t blockAlign_;
  void (*const notify_)();
  const std::shared_ptr<ErrorReasons> reasons_;

  std::array<WAVEHDR*, capacity> ring_{};
  std::atomic<std::size_t> tail_{0};  // written by the GUI thread only
  std::atomic<std::size_t> head_{0};  // advanced by whoever holds the delivery side
  std::size_t filled_ = 0;            // bytes of the front header written so far

  // The frames that came after a buffer's last frame in the same delivery: they start
  // the next buffer if one is queued by the next delivery, else they are dropped, and so
  // they are when the source skips frames after them. When they fill a whole buffer,
  // the GUI thread completes the buffer from them as it queues it, so a server that
  // delivers more than a buffer at a time costs no pass. Whoever holds carryState_
  // (carryReady → carryTaken by a delivery, carryClaimed by the GUI thread) owns carry_;
  // the other side leaves it alone meanwhile.
  enum CarryState : int { carryNone, carryReady, carryTaken, carryClaimed };
  std::vector<char> carry_;
  std::size_t carryFrom_ = 0;            // where in carry_ they begin
  uint64_t carryEnd_ = 0;                // the tap's index just after the last of them
  std::atomic<std::size_t> carried_{0};  // bytes; atomic as framesWanted glances at it
  std::atomic<int> carryState_{carryNone};
  // Set by a skip, whoever holds the carry then: its next holder drops it.
  std::atomic<bool> carryStale_{false};
  // A server may send one wake-up's frames in several messages, the later ones arriving
  // before the program has queued its next buffer: those join the carry.
  const std::chrono::steady_clock::duration pieceGap_;
  std::chrono::steady_clock::time_point lastCompletion_{};  // delivering side only

  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> busy_{false};  // a delivery is inside the queue
  std::atomic<bool> closed_{false};
  std::atomic<MMRESULT> failure_{MMSYSERR_NOERROR};
  std::optional<TapFeed> tap_;  // set before the stream starts, used by deliveries only
};
