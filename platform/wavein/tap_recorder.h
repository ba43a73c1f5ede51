// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records the whole input stream from the layer's tap into 16-bit stereo WAV files, on
// a thread of its own: the capture thread and the GUI thread never wait on the disk.
// One file holds one rate: when a stream at another rate begins, the file ends and the
// recording goes on in the next one beside it (NAME-2.wav, NAME-3.wav …, never over a
// file that exists). The header is brought up to date after every write, so a file
// cut short by a kill or a crash plays all but the last moments. Frames the tap could
// not hand over in time (the disk was slower than the ring is long) and the source's
// own gaps are counted, never hidden. A file whose name is gone (its folder removed)
// ends the recording at its next header update, as a full disk does, and says so.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/stream_tap.h"

class TapRecorder {
 public:
  struct Options {
    std::chrono::milliseconds period{200};  // between two looks at the tap
    // A WAV file's sizes are 32-bit, and readers often take them as signed: past this
    // many frames the recording goes on in the next file.
    uint64_t maxFileFrames = (uint64_t{1} << 29) - (uint64_t{1} << 18);
    // Whether the first file may be reached through a symbolic link of that name.
    bool followLinks = true;
  };

  struct File {
    std::string path;
    uint32_t rate = 0;
    uint64_t frames = 0;
    bool lost = false;  // removed while recording, or with the folder of a later one
    uint64_t device = 0, inode = 0;
  };

  // Starts recording into path (replacing it); rate is the stream's expected rate, that
  // the first file is made at until the stream says its own.
  TapRecorder(StreamTap& tap, std::string path, uint32_t rate);
  TapRecorder(StreamTap& tap, std::string path, uint32_t rate, Options options);
  ~TapRecorder();  // stops and waits for the end
  TapRecorder(const TapRecorder&) = delete;
  TapRecorder& operator=(const TapRecorder&) = delete;

  // Asks for the end: what the tap still holds is written and the files closed. Returns
  // at once; ended() says when that is done.
  void stop();
  // Waits up to wait for the end; whether it came.
  bool waitEnded(std::chrono::milliseconds wait);

  // Any thread, any time.
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  double seconds() const { return static_cast<double>(micros_.load(std::memory_order_relaxed)) / 1e6; }
  uint64_t overrunFrames() const { return overrun_.load(std::memory_order_relaxed); }
  uint64_t gapFrames() const { return gapFrames_.load(std::memory_order_relaxed); }
  uint64_t gaps() const { return gaps_.load(std::memory_order_relaxed); }

  // Once ended(): the files written, and why the recording stopped by itself (empty
  // when it was asked to).
  const std::vector<File>& files() const { return files_; }
  const std::string& error() const { return error_; }

 private:
  void run();
  bool drain();
  bool openFile(uint32_t rate, bool first);
  bool closeFile();
  bool stillNamed();
  bool write(const int16_t* frames, std::size_t count);

  TapReader reader_;
  std::string path_;
  uint32_t rate_;
  Options options_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopAsked_ = false;

  std::atomic<bool> ended_{false};
  std::atomic<uint64_t> micros_{0}, overrun_{0}, gapFrames_{0}, gaps_{0};

  // The thread's alone until ended_.
  struct SndFile;
  SndFile* file_ = nullptr;
  std::vector<File> files_;
  std::vector<int16_t> buffer_;
  double finishedSeconds_ = 0;  // of the files closed
  int nextSuffix_ = 2;
  std::string error_;

  std::thread thread_;  // last: it starts once everything above exists
};
