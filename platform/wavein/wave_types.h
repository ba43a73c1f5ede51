// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records, constants and result codes of the wave-input interface: what the layer,
// its backends and its callers share. The functions that act on them are in wave_in.h.
#include <atomic>
#include <cstddef>
#include <cstdint>

using MMRESULT = uint16_t;
using HWAVEIN = uint16_t;

// Pointer-sized fields take the width of this platform's pointers.
struct WAVEHDR {
  char* lpData;
  uint32_t dwBufferLength;
  uint32_t dwBytesRecorded;
  uintptr_t dwUser;
  uint32_t dwFlags;
  uint32_t dwLoops;
  WAVEHDR* lpNext;
  uintptr_t reserved;  // the layer's: see streamFrameOf
};

#pragma pack(push, 1)
struct WAVEINCAPS {
  uint16_t wMid;
  uint16_t wPid;
  uint16_t vDriverVersion;
  char szPname[32];
  uint32_t dwFormats;
  uint16_t wChannels;
};

struct WAVEFORMAT {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
};

struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  uint16_t wBitsPerSample;
};
#pragma pack(pop)

static_assert(sizeof(WAVEINCAPS) == 44);
static_assert(sizeof(PCMWAVEFORMAT) == 16);

inline constexpr uint16_t WAVE_MAPPER = static_cast<uint16_t>(-1);
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;
inline constexpr uint32_t WAVE_ALLOWSYNC = 0x0002;

inline constexpr uint32_t WHDR_DONE = 0x0001;
inline constexpr uint32_t WHDR_PREPARED = 0x0002;
inline constexpr uint32_t WHDR_INQUEUE = 0x0010;

// One bit per standard format: rate 1 = 11.025 kHz, 2 = 22.05 kHz, 4 = 44.1 kHz;
// M = mono, S = stereo; 08 / 16 bits per sample.
inline constexpr uint32_t WAVE_FORMAT_1M08 = 0x0001;
inline constexpr uint32_t WAVE_FORMAT_1S08 = 0x0002;
inline constexpr uint32_t WAVE_FORMAT_1M16 = 0x0004;
inline constexpr uint32_t WAVE_FORMAT_1S16 = 0x0008;
inline constexpr uint32_t WAVE_FORMAT_2M08 = 0x0010;
inline constexpr uint32_t WAVE_FORMAT_2S08 = 0x0020;
inline constexpr uint32_t WAVE_FORMAT_2M16 = 0x0040;
inline constexpr uint32_t WAVE_FORMAT_2S16 = 0x0080;
inline constexpr uint32_t WAVE_FORMAT_4M08 = 0x0100;
inline constexpr uint32_t WAVE_FORMAT_4S08 = 0x0200;
inline constexpr uint32_t WAVE_FORMAT_4M16 = 0x0400;
inline constexpr uint32_t WAVE_FORMAT_4S16 = 0x0800;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;

// The record of plain PCM at rate samples per second per channel.
inline PCMWAVEFORMAT pcmWaveFormat(uint32_t rate, uint16_t channels, uint16_t bits = 16) {
  PCMWAVEFORMAT f{};
  f.wf.wFormatTag = WAVE_FORMAT_PCM;
  f.wf.nChannels = channels;
  f.wf.nSamplesPerSec = rate;
  f.wf.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

// The header's flags as the device last handed them over; the device thread publishes
// WHDR_DONE with a release store, after the buffer's frames.
inline uint32_t polledFlags(WAVEHDR& h) {
  return std::atomic_ref<uint32_t>(h.dwFlags).load(std::memory_order_acquire);
}

// Where a completed buffer's first frame stands in the layer's tap (its index there, as
// StreamTap counts frames): the layer keeps it in the header's reserved field, plus
// one; nothing when the device does not feed the tap.
inline bool streamFrameKnown(const WAVEHDR& h) { return h.reserved != 0; }
inline uint64_t streamFrameOf(const WAVEHDR& h) { return static_cast<uint64_t>(h.reserved) - 1; }
inline void setStreamFrame(WAVEHDR& h, uint64_t frame) { h.reserved = static_cast<uintptr_t>(frame + 1); }
