// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/wav_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Finds out what a WAV file declares by walking its chunks from byte 12 until the data chunk, the
// end of the file or the chunk limit. The first four bytes settle the byte order, and every number
// after them is decoded through a view that carries it. Reads give their own offset and leave the
// descriptor's position alone, so the same descriptor can be handed on to the library afterwards.
constexpr uint16_t extensibleTag = 0xFFFE;
// Chunks looked at before the data chunk: a real file has a handful (fmt, LIST, fact).
constexpr int maxChunks = 64;

struct Bytes {
  const unsigned char* p;
  bool big;
  uint16_t u16(std::size_t at) const {
    return big ? static_cast<uint16_t>(p[at] << 8 | p[at + 1]) : static_cast<uint16_t>(p[at] | p[at + 1] << 8);
  }
  uint32_t u32(std::size_t at) const {
    // Little-endian bytes 44 AC 00 00 give lo = 0xAC44 and hi = 0, so 44100.
    const uint32_t hi = u16(big ? at : at + 2), lo = u16(big ? at + 2 : at);
    return hi << 16 | lo;
  }
};

// Up to n bytes at offset; how many were read.
std::size_t readAt(int fd, void* to, std::size_t n, uint64_t offset) {
  std::size_t got = 0;
  // pread may return less than asked, so it is repeated; end of file and error both end in a short
  // count, which callers compare with what they wanted.
  while (got < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(to) + got, n - got, static_cast<off_t>(offset + got));
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

void readFormat(const Bytes& b, uint32_t size, WavHeader& h) {
  h.hasFormat = true;
  h.formatTag = b.u16(0);
  h.channels = b.u16(2);
  h.rate = b.u32(4);
  h.blockAlign = b.u16(12);
  h.containerBits = h.validBits = b.u16(14);
  if (h.formatTag == extensibleTag && size >= 20) {
    const uint16_t valid = b.u16(18);
    // 20 valid bits in a 24-bit container give 20; zero, or more than the container holds, leaves
    // the container's figure.
    if (valid > 0 && valid <= h.containerBits) h.validBits = valid;
  }
}

}  // namespace

std::optional<WavHeader> readWavHeader(int fd) {
  unsigned char head[12];
  if (readAt(fd, head, sizeof head, 0) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
  WavHeader h;
  if (std::memcmp(head, "RIFX", 4) == 0) {
    h.bigEndian = true;
  } else if (std::memcmp(head, "RIFF", 4) != 0) {
    return std::nullopt;
  }
  h.riffSize = Bytes{head, h.bigEndian}.u32(4);
  struct stat st {};
  const uint64_t fileSize = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  uint64_t at = sizeof head;
  for (int i = 0; i < maxChunks && at < fileSize; ++i) {
    unsigned char chunk[8];
    if (readAt(fd, chunk, sizeof chunk, at) != sizeof chunk) {
      if (h.hasFormat) h.cutAt = fileSize;
      break;
    }
    const uint32_t size = Bytes{chunk, h.bigEndian}.u32(4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      h.hasData = true;
      h.dataOffset = at + sizeof chunk;
      h.dataSize = size;
      break;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !h.hasFormat && size >= 16) {
      unsigned char fmt[20]{};
      // An 18-byte chunk is read for its first 16 bytes only, the rest of the buffer staying zero.
      const std::size_t want = size >= sizeof fmt ? sizeof fmt : 16;
      if (readAt(fd, fmt, want, at + sizeof chunk) != want) break;
      readFormat(Bytes{fmt, h.bigEndian}, size, h);
    }
    // A 5-byte chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
    at += sizeof chunk + size + (size & 1);  // chunks are padded to even sizes
  }
  // A file that ends right after its format chunk has lost its sound's header too.
  if (h.hasFormat && !h.hasData && !h.cutAt && at == fileSize) h.cutAt = fileSize;
  return h;
}
