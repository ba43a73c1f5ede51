// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole input stream, frame by frame, for readers besides the instrument (a
// recorder, a spectrum): the instrument takes 200 frames a pass and lets the rest go,
// a reader here gets every frame the source delivered, in order.
//
// One writer (whoever holds the open device's delivering side) puts frames into a ring
// of a few seconds and never waits: a reader that falls further behind than the ring
// holds loses the oldest frames and is told how many (an overrun). The writer also says
// where a new stream begins (an opening, at its rate) and where the source itself
// skipped frames (a gap: a card's overrun, a server's hole, frames nobody asked for).
// Any number of readers, each on a thread of its own, each with its own position.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class StreamTap {
 public:
  // Frames the ring holds: a power of two, about six seconds at 44.1 kHz.
  static constexpr std::size_t capacity = std::size_t{1} << 18;
  // Stream starts and gaps a reader can be behind by before it loses track of them.
  static constexpr std::size_t markCapacity = 1024;

  StreamTap();
  ~StreamTap();
  StreamTap(const StreamTap&) = delete;
  StreamTap& operator=(const StreamTap&) = delete;

  // ---- writer: one thread at a time, never blocks ---------------------------------
  // A new stream at rate frames per second; the frames written next are its first.
  void begin(uint32_t rate);
  // count stereo frames, left then right.
  void write(const int16_t* frames, std::size_t count);
  // The source lost frames just before the next ones written (0 when it cannot tell
  // how many: the gap is still marked).
  void skip(uint64_t frames);

  // Whether any reader is open: a source paced by the clock then produces every frame
  // instead of skipping those no buffer asked for, and a live one does not rest.
  bool wanted() const { return readers_.load(std::memory_order_acquire) > 0; }
  // Called on a reader's thread as it opens, so that a source resting meanwhile comes
  // back; null for none. Setting it waits for a call in progress to end.
  void setReaderHook(void (*hook)(void*), void* data);
  // Frames written since the tap was made; a frame's index in the tap is how many came
  // before it.
  uint64_t written() const { return written_.load(std::memory_order_acquire); }

  // ---- looking back: any thread, no reader needed, never blocks the writer ----------
  // Copies frames [from, from + count) as the ring still holds them (2 × count samples,
  // left then right); false when some were never written or have been written over.
  bool readBack(uint64_t from, std::size_t count, int16_t* out) const;
  // The frames around a frame of the tap that are one unbroken run of the source: no
  // stream start and no gap inside [begin, end), one rate. Cut to what the ring still
  // holds (begin may move on as the writer goes on); rate 0 when the frame is gone, or
  // when the run began too many marks ago to know its rate.
  struct Run {
    uint64_t begin = 0, end = 0;
    uint32_t rate = 0;
  };
  Run runAt(uint64_t frame) const;

 private:
  friend class TapReader;
  struct Mark {
    std::atomic<uint64_t> seq{~uint64_t{0}};  // which mark the slot holds
    std::atomic<uint64_t> at{0};              // before which frame
    std::atomic<uint64_t> gap{0};             // frames the source lost there
    std::atomic<uint32_t> rate{0};            // a new stream's rate, 0 for a gap
  };
  void mark(uint32_t rate, uint64_t gap);

  std::unique_ptr<std::atomic<uint32_t>[]> ring_;  // one frame each: left | right << 16
  std::unique_ptr<Mark[]> marks_;
  std::atomic<uint64_t> written_{0};  // frames published
  std::atomic<uint64_t> claimed_{0};  // frames about to be, whose slots may be changing
  std::atomic<uint64_t> marked_{0};
  std::atomic<uint32_t> rate_{0};     // the last stream's
  std::atomic<int> readers_{0};
  std::mutex hookMutex_;  // readers opening and the writer's side changing streams only
  void (*hook_)(void*) = nullptr;
  void* hookData_ = nullptr;
};

// One reader's position in a tap. It starts at the newest frame written when it is
// made; the tap must outlive it.
class TapReader {
 public:
  explicit TapReader(StreamTap& tap);
  ~TapReader();
  TapReader(const TapReader&) = delete;
  TapReader& operator=(const TapReader&) = delete;

  struct Span {
    std::size_t frames = 0;  // copied into out, left then right
    uint32_t rate = 0;       // frames per second of them; 0 before any stream began
    bool newStream = false;  // they begin a stream opened after the last ones read
    uint64_t overrun = 0;    // frames lost just before them: this reader came too late
    uint64_t gap = 0;        // frames the source lost just before them
    bool gapMarked = false;  // the source said it lost frames there (gap may be 0: unknown)
  };
  // Copies up to maxFrames frames (out holds 2 × maxFrames samples), never past the
  // beginning of a stream or a gap, so what a Span says of its start holds for all of
  // its frames. frames 0 with nothing else set: nothing new yet.
  Span read(int16_t* out, std::size_t maxFrames);

  // Totals since this reader was made.
  uint64_t overrunFrames() const { return overrunTotal_; }
  uint64_t gapFrames() const { return gapTotal_; }
  uint64_t gaps() const { return gapCount_; }
  // Frames of the stream this reader has passed (read or lost).
  uint64_t position() const { return position_; }

 private:
  StreamTap& tap_;
  uint64_t position_;  // the next frame to read, as the tap counts them
  uint64_t nextMark_;  // the next mark to look at
  uint32_t rate_ = 0;
  bool fresh_ = true;  // its first frames begin a stream for it
  uint64_t overrunTotal_ = 0, gapTotal_ = 0, gapCount_ = 0;
};
