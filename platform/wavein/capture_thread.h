// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread that reads a capture source and hands its frames to a sink: a backend
// writes only how to wait for, read, release and reacquire its device. The thread
// waits on the source's descriptors (asked again before every wait) or on the clock,
// never reads faster than the clock allows, rests with the device released while
// nothing is wanted, reports a source that stopped delivering, and ends on stop even
// from inside a read that blocks (a signal interrupts it).
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/wavein/input_backend.h"

class CaptureSource {
 public:
  struct Read {
    std::size_t frames = 0;  // handed to the sink
    // The source held fewer frames than it was allowed to read: it runs on its own
    // clock, which the thread then follows.
    bool dry = false;
    MMRESULT failure = MMSYSERR_NOERROR;  // the source is gone; the reason says why
  };

  virtual ~CaptureSource() = default;
  // Gets the device going (once the thread runs, and after each rest).
  virtual MMRESULT begin(std::string& reason) = 0;
  // The descriptors to wait on before the next read, at most room of them: their count
  // (0 for a source paced by the clock alone), or -1 with reason.
  virtual int descriptors(pollfd* fds, int room, std::string& reason) = 0;
  // Reads at most limit frames and hands them to sink. fds are those of the wait that
  // just ended with their events (count 0 when it waited on the clock).
  virtual Read read(FrameSink& sink, std::size_t limit, pollfd* fds, int count, std::string& reason) = 0;
  // Lets go of the device (while resting and when the thread ends); begin() again
  // takes it back with the same parameters.
  virtual void release() = 0;
};

struct CaptureTiming {
  using Clock = std::chrono::steady_clock;
  unsigned rate = 0;               // frames per second of the stream
  std::size_t periodFrames = 0;    // one delivery
  std::size_t paceSlack = 0;       // frames a source may read ahead of the clock
  Clock::duration stallLimit{};    // delivering nothing this long is a failure
  std::string name;                // the source as the user knows it: "ALSA « default »"
};

class CaptureThread {
 public:
  // A std::system_error escapes when no eventfd can be made.
  CaptureThread(CaptureSource& source, CaptureTiming timing);
  ~CaptureThread();  // stop()
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // The thread starts reading for sink; a std::system_error escapes when none can be made.
  void start(FrameSink& sink);
  // A buffer was queued: a resting thread takes its device back.
  void bufferQueued();
  // The thread ends (a read blocked in the source is interrupted) and is joined; the
  // sink is not called afterwards.
  void stop();

  // How long nothing may be wanted before the source rests. Longer than any gap
  // between two passes, so a running instrument never rests.
  static constexpr auto restAfter = std::chrono::milliseconds(500);
  // Wakes in a row whose descriptors reported events but that read nothing before the
  // thread waits on the clock instead (a plugin whose descriptors always say ready).
  static constexpr int maxEmptyWakes = 4;

 private:
  using Clock = CaptureTiming::Clock;
  void run(FrameSink& sink);
  bool rest(FrameSink& sink);
  void fail(FrameSink& sink, MMRESULT code, const std::string& reason);

  CaptureSource& source_;
  CaptureTiming timing_;
  int stopFd_ = -1, wakeFd_ = -1, doneFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> resting_{false};
  std::atomic<uint64_t> queuedCount_{0};  // buffers queued so far
  std::thread thread_;
};
