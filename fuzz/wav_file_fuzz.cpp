// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the WAV file of the file input: the capabilities query and the
// opening either succeed or give a reason that fits the error text, and a file that
// opens plays a few milliseconds of frames (resampled from whatever rate its header
// says, looping over whatever data it holds) without fault and without stopping.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"

namespace {

void fail(const char* what, const std::string& reason) {
  std::fprintf(stderr, "wav file: %s (%s)\n", what, reason.c_str());
  std::abort();
}

class Sink final : public FrameSink {
 public:
  void frames(const void*, std::size_t count) override {
    std::lock_guard lock(m_);
    wanted_ -= std::min(wanted_, count);
    changed_.notify_all();
  }
  void failed(MMRESULT, std::string_view reason) override {
    std::lock_guard lock(m_);
    failure_ = std::string(reason);
    changed_.notify_all();
  }
  std::size_t framesWanted() override {
    std::lock_guard lock(m_);
    return wanted_;
  }
  // Within a limit far beyond the frames' own time.
  bool done() {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return wanted_ == 0 || !failure_.empty(); });
  }
  std::string failure() {
    std::lock_guard lock(m_);
    return failure_;
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::size_t wanted_ = 64;  // 1.5 ms at 44.1 kHz
  std::string failure_;
};

// A scratch file removed at once and reached through its descriptor, so that nothing is
// left behind however the fuzzer ends.
int scratchFile() {
  static const int fd = [] {
    char name[] = "/tmp/trazan-wav-fuzz.XXXXXX";
    const int made = mkstemp(name);
    if (made < 0) fail("no scratch file", name);
    ::unlink(name);
    return made;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = scratchFile();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) fail("scratch file", "");
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // The error text and the reason share 120 bytes with the terminating NUL.
  constexpr std::size_t room = 119 - (sizeof("Entrée son inaccessible : ") - 1);
  auto backend = makeFileBackend(path);
  WAVEINCAPS caps{};
  std::string reason;
  const MMRESULT queried = backend->getDevCaps(caps, reason);
  if (queried != MMSYSERR_NOERROR) {
    if (reason.empty() || reason.size() > room) fail("refused without a reason that fits", reason);
    return 0;
  }
  const PCMWAVEFORMAT f = pcmWaveFormat(44100, 2);
  Sink sink;  // outlives the stream, whose thread hands it frames until it is destroyed
  std::unique_ptr<InputStream> stream;
  if (backend->open(f, stream, reason) != MMSYSERR_NOERROR) fail("accepted by the query, refused by the opening", reason);
  stream->start(sink, reason);
  if (!sink.done()) fail("no frames", reason);
  if (!sink.failure().empty()) fail("stopped while playing", sink.failure());
  stream.reset();
  return 0;
}
