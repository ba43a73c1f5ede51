// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread that reads a capture source and hands its frames on: a source says only
// how to wait for, read, release and reacquire its device, and the stream keeper says
// when it rests and when it has failed. The loop waits on the source's descriptors
// (asked again before every wait) or on the clock alone, never reads faster than the
// clock allows, and ends on stop even from inside a read that blocks (a signal
// interrupts it).
//
// A source with no descriptors (a generator, a file) is paced by the clock alone: frame
// n is due n / rate seconds after the start, a buffer is handed over when its last
// frame is due, in one wake-up (buffers queued several at a time go together, up to a
// batch, when the last of them is due), and the frames due while nothing wanted them
// are lost (every frame is made while a reader of the whole stream is open).
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/stream_keeper.h"

class CaptureSource {
 public:
  struct Read {
    std::size_t frames = 0;  // handed to the sink
    // The source held fewer frames than it was allowed to read: it runs on its own
    // clock, which the loop then follows.
    bool dry = false;
    MMRESULT failure = MMSYSERR_NOERROR;  // the source is gone; the reason says why
  };

  virtual ~CaptureSource() = default;
  // Gets the device going (once the loop runs, and after each rest).
  virtual MMRESULT begin(std::string& reason) = 0;
  // The descriptors to wait on before the next read, at most room of them: their count
  // (0 for a source paced by the clock alone), or -1 with reason.
  virtual int descriptors(pollfd* fds, int room, std::string& reason) = 0;
  // Reads at most limit frames and hands them to sink. fds are those of the wait that
  // just ended with their events (count 0 when it waited on the clock).
  virtual Read read(FrameSink& sink, std::size_t limit, pollfd* fds, int count, std::string& reason) = 0;
  // Lets go of the device (while resting and when the loop ends); begin() again takes
  // it back with the same parameters.
  virtual void release() = 0;
  // A source paced by the clock moves past frames that nothing wanted.
  virtual void lose(uint64_t frames) { (void)frames; }
};

struct LoopTiming {
  std::size_t periodFrames = 0;  // one read; for a source paced by the clock, what it
                                 // hands over at a time while it streams
  std::size_t paceSlack = 0;     // frames a source with descriptors may be read ahead of the clock
  bool clockOnly = false;        // a source with no descriptors, paced by the clock
  // For a source paced by the clock: the most frames handed to the queued buffers in one
  // wake-up, whole buffers (at least the next one's); those queued beyond wait for the next.
  std::size_t batchFrames = 0;
  KeeperSetup keeper;            // rate, name, rest and stall
};

// What a source paced by the clock does at now: hand frames over, or sleep until `due`.
// wanted: what the queued buffers still want within a batch (FrameSink's
// framesWantedWithin); wholeStream: a reader of every frame is open, and then a period
// goes at a time.
struct PacedStep {
  std::size_t frames;                // to hand over now; none while they are not due
  frameClock::Clock::time_point due;  // when the frames waited for are all due
};
PacedStep pacedStep(const frameClock::Pace& pace, frameClock::Clock::time_point now, std::size_t wanted,
                    bool wholeStream, std::size_t period);

class CaptureLoop {
 public:
  // A std::system_error escapes when no eventfd or timer can be made.
  CaptureLoop(CaptureSource& source, LoopTiming timing);
  ~CaptureLoop();  // stop()
  CaptureLoop(const CaptureLoop&) = delete;
  CaptureLoop& operator=(const CaptureLoop&) = delete;

  // The loop starts reading for sink; a std::system_error escapes when no thread can be made.
  void start(FrameSink& sink);
  // A buffer was queued (or a reader of the stream opened): a resting loop takes its
  // device back; on any thread.
  void bufferQueued();
  // The loop ends (a read blocked in the source is interrupted) and its thread is
  // joined; the sink is not called afterwards.
  void stop();

  // Wakes in a row whose descriptors reported events but that read nothing before the
  // loop waits on the clock instead (a plugin whose descriptors always say ready).
  static constexpr int maxEmptyWakes = 4;

 private:
  using Clock = frameClock::Clock;
  void run();
  void runPaced(frameClock::Pace& pace);
  void runDescriptors(frameClock::Pace& pace);
  StreamKeeper::Decision lookAgain(uint64_t consumed);
  // Reported once, unless the loop is being stopped.
  void fail(MMRESULT code, const std::string& why);
  bool rest();
  // Waits at most timeout on the stop, the wake-ups and count descriptors of fds (which
  // has room for three more); false when the loop is to end.
  int wait(pollfd* fds, int count, Clock::duration timeout);
  void clearWakes();
  static void wakeFromQueue(void* loop);
  void onQueued();

  CaptureSource& source_;
  const LoopTiming timing_;
  const uint32_t rate_;
  std::optional<StreamKeeper> keeper_;
  std::atomic<StreamKeeper*> started_{nullptr};
  int stopFd_ = -1, wakeFd_ = -1, doneFd_ = -1, timerFd_ = -1;
  std::atomic<bool> stopping_{false};
  // The clock of a source paced by it, shared with onQueued() while the loop listens:
  // frame n is due at origin_ + n / rate, and consumed_ frames have been read.
  std::atomic<int64_t> originNs_{0};
  std::atomic<uint64_t> consumed_{0};
  std::atomic<bool> armed_{false};        // a queued buffer has set the wake-up
  std::atomic<int64_t> timerAtNs_{0};     // when the timer it set goes off; 0 for none
  std::atomic<uint64_t> resumeFrame_{0};  // where a rest ends: the frame due at the queuing
  std::thread thread_;
};

// A stream read by a capture loop; the source is destroyed with it, after the loop ends.
std::unique_ptr<InputStream> makeLoopStream(std::unique_ptr<CaptureSource> source, LoopTiming timing);
