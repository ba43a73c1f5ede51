// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A RIFF/WAVE (or big-endian RIFX) file's header as its own bytes give it, read by hand:
// what the reading library refuses without saying why (a sampling rate it cannot hold),
// reads in the wrong byte order (a RIFX file's format chunk) or does not give at all
// (where the sound starts, a file cut inside a chunk's header).
#include <cstdint>
#include <optional>

struct WavHeader {
  bool bigEndian = false;  // RIFX
  uint32_t riffSize = 0;
  bool hasFormat = false;  // a whole "fmt " chunk of at least 16 bytes
  uint16_t formatTag = 0, channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  // Bits of each sample: its container's, and the valid ones (an extensible file's own
  // figure when it gives one, else the container's).
  uint16_t containerBits = 0, validBits = 0;
  bool hasData = false;  // the "data" chunk's header is whole
  uint64_t dataOffset = 0;  // the sound's first byte
  uint32_t dataSize = 0;    // as declared
  // The file ends inside a chunk's header after the format chunk: bytes in the file.
  std::optional<uint64_t> cutAt;
};

// Reads the header of the file open on fd; nothing when it is no RIFF/RIFX WAVE file.
std::optional<WavHeader> readWavHeader(int fd);
