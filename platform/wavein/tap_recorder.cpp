// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/tap_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The library leaves the descriptor to us, so that a failed open closes it exactly once.
struct TapRecorder::SndFile {
  SNDFILE* sf = nullptr;
  int fd = -1;
  // Clears both handles, so a second call does nothing and returns 0.
  int close() {
    const int status = sf ? sf_close(sf) : 0;
    if (fd >= 0) ::close(fd);
    sf = nullptr;
    fd = -1;
    return status;
  }
};

namespace {
// About a second and a half at 44.1 kHz per read from the tap.
constexpr std::size_t chunkFrames = 1 << 16;

// "a/b.wav" and 3 give "a/b-3.wav"; a name without extension gets "-3" at its end.
std::string suffixed(const std::string& path, int n) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot in a folder's name is no extension, nor is one that begins the file's name after a
  // slash: "a/.wav" gives "a/.wav-3".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = hasExtension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}
}  // namespace

TapRecorder::TapRecorder(StreamTap& tap, std::string path, uint32_t rate)
    : TapRecorder(tap, std::move(path), rate, Options{}) {}

// The thread enters run() at once, so the members it uses must be declared before thread_ to be
// constructed by then.
TapRecorder::TapRecorder(StreamTap& tap, std::string path, uint32_t rate, Options options)
    : reader_(tap), path_(std::move(path)), rate_(rate), options_(options), file_(new SndFile),
      buffer_(2 * chunkFrames), thread_([this] { run(); }) {}

// run() still drains and closes the file after stop(), so file_ may go only after the join.
TapRecorder::~TapRecorder() {
  stop();
  thread_.join();
  delete file_;
}

void TapRecorder::stop() {
  {
    // Under the mutex, so that run() cannot test the flag, miss the notification and sleep out its
    // whole period.
    std::lock_guard lock(mutex_);
    stopAsked_ = true;
  }
  wake_.notify_all();
}

bool TapRecorder::waitEnded(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, wait, [this] { return ended(); });
}

bool TapRecorder::openFile(uint32_t rate, bool first) {
  std::string path = first ? path_ : suffixed(path_, nextSuffix_++);
  int fd = -1;
  if (first) {
    // The first name is the user's choice: a file already there is emptied, but a symbolic link as
    // its last component is refused unless followLinks is set.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (options_.followLinks ? 0 : O_NOFOLLOW), 0666);
  } else {
    // The next name that holds nothing of the user's.
    while ((fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) < 0 && errno == EEXIST)
      path = suffixed(path_, nextSuffix_++);
  }
  if (fd < 0) {
    error_ = "« " + path + " » : " + std::strerror(errno);
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_->fd = fd;
  file_->sf = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!file_->sf) {
    error_ = "« " + path + " » : " + sf_strerror(nullptr);
    file_->close();
    return false;
  }
  struct stat st{};
  ::fstat(fd, &st);
  // The device and inode let stillNamed() tell later whether the path still leads to this very
  // file.
  files_.push_back({std::move(path), rate, 0, false, st.st_dev, st.st_ino});
  return true;
}

// Goes by the open file's link count, so a renamed file still passes; when fstat fails, nothing is
// concluded and the recording goes on.
bool TapRecorder::stillNamed() {
  struct stat st{};
  if (::fstat(file_->fd, &st) != 0 || st.st_nlink > 0) return true;
  // What is written now goes into a file nobody can open again, gone once closed; the
  // files before it went with their folder when it was removed.
  for (File& f : files_) {
    struct stat named{};
    f.lost = &f == &files_.back() || ::stat(f.path.c_str(), &named) != 0 || named.st_dev != f.device ||
             named.st_ino != f.inode;
  }
  if (error_.empty()) error_ = "« " + files_.back().path + " » : fichier supprimé pendant l'enregistrement";
  return false;
}

bool TapRecorder::closeFile() {
  // Nothing is open after a failed openFile(), so run() may call this at its end whatever happened
  // before.
  if (!file_->sf) return true;
  // Asked before closing, since it needs the descriptor.
  const bool named = stillNamed();
  const int status = file_->close();
  finishedSeconds_ += static_cast<double>(files_.back().frames) / files_.back().rate;
  if (!named) return false;
  if (status != 0 && error_.empty()) {
    error_ = "« " + files_.back().path + " » : " + sf_error_number(status);
    return false;
  }
  return true;
}

bool TapRecorder::write(const int16_t* frames, std::size_t count) {
  while (count > 0) {
    File& f = files_.back();
    // A full file gives way to the next in the middle of a block: with a limit of 1000 frames,
    // 1500 go as 1000 and then 500 under a suffixed name.
    if (f.frames >= options_.maxFileFrames && !(closeFile() && openFile(f.rate, false))) return false;
    // Taken again because openFile() appends to files_, which can move its elements and leave f
    // dangling.
    File& now = files_.back();
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, options_.maxFileFrames - now.frames));
    // Cleared so that an older failure's errno is not taken for this write's, and copied right
    // after the call before anything else can change it.
    errno = 0;
    const sf_count_t done = sf_writef_short(file_->sf, frames, static_cast<sf_count_t>(n));
    const int writeError = errno;
    if (done > 0) now.frames += static_cast<uint64_t>(done);
    // Files may differ in rate, so finished ones are summed in seconds, not in frames.
    micros_.store(static_cast<uint64_t>((finishedSeconds_ + static_cast<double>(now.frames) / now.rate) * 1e6),
                  std::memory_order_relaxed);
    if (done != static_cast<sf_count_t>(n)) {
      // The system's reason when it gave one ("No space left on device").
      error_ = "« " + now.path + " » : " + (writeError != 0 ? std::strerror(writeError) : sf_strerror(file_->sf));
      return false;
    }
    frames += 2 * n;
    count -= n;
  }
  return true;
}

// Empties the tap into the file. Each span has a single rate, so the file is changed between spans
// at most, before any of the new rate's frames are written.
bool TapRecorder::drain() {
  for (;;) {
    const TapReader::Span s = reader_.read(buffer_.data(), chunkFrames);
    overrun_.store(reader_.overrunFrames(), std::memory_order_relaxed);
    gapFrames_.store(reader_.gapFrames(), std::memory_order_relaxed);
    gaps_.store(reader_.gaps(), std::memory_order_relaxed);
    if (s.frames == 0) return true;
    // The tap gives 0 before any stream began; the rate asked for at construction then stands.
    const uint32_t rate = s.rate != 0 ? s.rate : rate_;
    if (rate != files_.back().rate) {
      if (files_.size() == 1 && files_.back().frames == 0) {
        // Still empty: made again at the stream's own rate rather than left behind.
        file_->close();
        files_.clear();
        if (!openFile(rate, true)) return false;
      } else if (!closeFile() || !openFile(rate, false)) {
        return false;
      }
    }
    if (!write(buffer_.data(), s.frames)) return false;
  }
}

void TapRecorder::run() {
  bool fine = openFile(rate_, true);
  // The pass that sees the stop request still drains, so frames that reached the tap before it are
  // kept.
  for (bool last = false; fine && !last;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.period, [this] { return stopAsked_; });
      last = stopAsked_;
    }
    fine = drain();
    if (fine) {
      // Brings the header's lengths up to date each pass, so the file can be read up to here even
      // if the program ends without closing it.
      sf_command(file_->sf, SFC_UPDATE_HEADER_NOW, nullptr, 0);
      fine = stillNamed();
    }
  }
  closeFile();
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that waitEnded() cannot miss the notification.
    ended_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}
