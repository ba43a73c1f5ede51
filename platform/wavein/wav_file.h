// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PCM WAV file opened to be played, after every check of what it declares against
// what it holds: each kind of file that cannot be played is refused with its reason.
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/wavein/wave_in.h"
#include "platform/wavein/wav_header.h"

inline constexpr int minFileRate = 100, maxFileRate = 768000;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct SndFileClose {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// Declared after the descriptor, so the library lets go of it before it is closed.
struct WavFile {
  Fd fd;
  std::unique_ptr<SNDFILE, SndFileClose> sf;
  SF_INFO info{};
  WavHeader header;  // as the file's bytes give it

  // Bytes of one frame as the file holds it.
  uint32_t frameBytes() const;
  // Bytes of sound the header declares; what the file held at its opening when the
  // header leaves its length unknown.
  uint64_t declaredBytes() const;
};

std::string baseName(const std::string& path);
// "« name » : why", the name cut so that the whole fits the error text of code.
std::string fileReason(const std::string& path, std::string_view why, MMRESULT code = MMSYSERR_BADDEVICEID);
// The reason of a file shorter than its header says.
std::string truncated(uint64_t declared, uint64_t present);
// Opens path as a PCM WAV file whose samples can be played; reason says why not. Memory
// that runs out escapes as std::bad_alloc.
MMRESULT openWav(const std::string& path, WavFile& wav, std::string& reason);
