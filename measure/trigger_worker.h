// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stream trigger's thread: it reads every frame of the layer's tap, searches the
// source channel for edges (measure/stream_trigger.h), counts them, and hands the window
// the picture of the newest edge whose frames have all arrived: the frames before the
// edge (the pre-trigger part) and after it read back from the tap, one unbroken run of
// the source. At most one picture per tick (the display's frame), through three buffers:
// one exchange publishes, the window takes the newest when it can, neither ever waits.
// Single shot: the first edge at or after the frame the arming named, then nothing more
// until armed again.
//
// What the window sets (the edge, the picture's geometry, start, stop, arm) goes over
// atomics: the window's thread never takes a lock the worker holds.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "measure/stream_trigger.h"

class StreamTap;
class TapReader;

inline constexpr int triggerPictureFrames = 200;

struct TriggerSetup {
  EdgeSettings edge;         // its holdoffFrames is left out: holdoff below
  double holdoffSeconds = 0;  // 0 to 10
  int lead = 0;               // frames of the picture before its pre-trigger part
  int preFrames = 0;          // frames of the picture between its window's start and the edge
  bool single = false;
  friend bool operator==(const TriggerSetup&, const TriggerSetup&) = default;
};

struct TriggerPicture {
  uint64_t serial = 0;       // 0: none yet
  uint64_t firstFrame = 0;   // the tap's index of frames' first frame
  uint32_t rate = 0;
  int trigger = 0;           // the edge's frame, as an index into frames
  bool single = false;       // the single shot
  uint64_t arming = 0;       // the arming it is the shot of
  std::array<int16_t, 2 * triggerPictureFrames> frames{};  // left, right
};

class TriggerWorker {
 public:
  // wake: called on the worker's thread after each picture it publishes.
  TriggerWorker(StreamTap& tap, std::function<void()> wake);
  ~TriggerWorker();
  TriggerWorker(const TriggerWorker&) = delete;
  TriggerWorker& operator=(const TriggerWorker&) = delete;

  // ---- the window's thread; none of these waits ------------------------------------
  void setSetup(const TriggerSetup& s);
  void setInterval(std::chrono::microseconds tick);
  // Reads the tap from its frame `from` on (a frame no longer held: from the newest).
  void start(uint64_t from);
  // Lets the tap go (its source may rest), at the next tick.
  void stop();
  // Single: the shot is the first edge at or after tap frame `from`. Returns the
  // arming's number, which its shot's picture carries.
  uint64_t arm(uint64_t from);
  // The counts start again from nothing.
  void resetCounts();
  // The newest picture published since the last call, or null; valid until the next.
  const TriggerPicture* take();
  bool pictureReady() const { return (ready_.load(std::memory_order_acquire) & fresh) != 0; }

  struct Counts {
    uint64_t triggers = 0;  // since the counts were reset
    double perSecond = 0;   // over the last second of the stream
  };
  Counts counts() const {
    return {triggers_.load(std::memory_order_relaxed), perSecond_.load(std::memory_order_relaxed)};
  }
  // Single: the arming whose shot was found last (its picture is published once its
  // frames are in); 0 for none.
  uint64_t shotFound() const { return shotOf_.load(std::memory_order_acquire); }

 private:
  void loop();
  void run();  // one tick's work
  void takeControls();  // what the window set, armed or reset since last looked
  void begin();
  void scan(const int16_t* frames, std::size_t count, uint64_t index);
  void breakAt();
  void publishNewest(uint64_t end);
  bool publish(uint64_t trigger);
  TriggerSetup setup() const;

  StreamTap& tap_;
  std::function<void()> wake_;

  // Set by the window.
  static constexpr uint32_t runBit = 1, quitBit = 2;
  std::atomic<uint32_t> control_{0};
  std::atomic<uint64_t> startFrom_{0}, armFrom_{0}, armed_{0}, resets_{0};
  std::atomic<uint64_t> edgeWord_{0}, geometryWord_{0};
  std::atomic<int64_t> tickMicros_{16667};

  // Read by the window.
  std::atomic<uint64_t> triggers_{0};
  std::atomic<double> perSecond_{0};
  std::atomic<uint64_t> shotOf_{0};
  static constexpr unsigned fresh = 4;
  std::array<TriggerPicture, 3> pictures_;
  unsigned back_ = 0, front_ = 1;
  std::atomic<unsigned> ready_{2};

  // The worker's own.
  std::unique_ptr<TapReader> reader_;
  std::vector<int16_t> chunk_;
  TriggerSetup setup_{};
  EdgeState edges_{};
  uint32_t rate_ = 0;
  bool fresh_ = false;  // the reader has read nothing yet
  uint64_t seenArm_ = 0, seenResets_ = 0;
  uint64_t armAt_ = 0;  // single: the first frame the shot may be
  bool shotTaken_ = false;
  uint64_t shot_ = 0;
  uint64_t published_ = 0;  // the last trigger published (+1; 0: none)
  uint64_t serial_ = 0;
  // The newest triggers, for the newest whose picture is complete.
  static constexpr std::size_t recentSize = 512;
  std::array<uint64_t, recentSize> recent_{};
  uint64_t recentCount_ = 0;
  // The rate: triggers over at least a second of frames.
  uint64_t windowStart_ = 0, windowTriggers_ = 0, windowFirst_ = 0, windowLast_ = 0;
  uint64_t scanned_ = 0;  // the next frame to scan
  std::thread thread_;
};
