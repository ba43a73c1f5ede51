// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input functions over the selected backend. Buffers are queued here and
// filled from the backend's thread; a finished buffer is handed over with one release
// store of its header flags, then the GUI thread's event pump is woken.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "capture/wave_in.h"
#include "platform/wavein/error_text.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/wave_in_platform.h"

namespace {

std::atomic<void (*)()> notifier{nullptr};

void notify() {
  if (auto f = notifier.load(std::memory_order_acquire)) f();
}

uint32_t flagsOf(WAVEHDR& h) { return std::atomic_ref<uint32_t>(h.dwFlags).load(std::memory_order_acquire); }
void setFlags(WAVEHDR& h, uint32_t f) { std::atomic_ref<uint32_t>(h.dwFlags).store(f, std::memory_order_release); }

// Every failing call leaves through here, so its text can carry the reason.
MMRESULT fail(MMRESULT code, std::string_view reason = {}) {
  setWaveInErrorReason(code, reason);
  return code;
}

constexpr std::size_t maxQueued = 32;
constexpr std::size_t maxDevices = 8;

class Device final : public FrameSink {
 public:
  // Owned by the calling (GUI) thread.
  bool open = false;
  bool streaming = false;
  std::unique_ptr<InputStream> stream;

  void frames(const void* data, std::size_t count) override {
    bool completed = false;
    {
      std::lock_guard lock(m);
      if (!started) return;
      auto* p = static_cast<const char*>(data);
      std::size_t bytes = count * blockAlign;
      while (bytes > 0 && queued > 0) {
        WAVEHDR& h = *queue[head];
        const std::size_t take = std::min<std::size_t>(h.dwBufferLength - filled, bytes);
        std::memcpy(h.lpData + filled, p, take);
        filled += take;
        p += take;
        bytes -= take;
        if (filled >= h.dwBufferLength) {
          completeFront();
          completed = true;
        }
      }
      // Frames beyond the queued buffers are dropped, as a recording device does.
    }
    if (completed) notify();
  }

  void failed(MMRESULT code, std::string_view reason) override {
    setWaveInErrorReason(code, reason);
    {
      std::lock_guard lock(m);
      failure = code;
      started = false;
      completeAll();
    }
    notify();
  }

  std::size_t framesWanted() override {
    std::lock_guard lock(m);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < queued; ++i) bytes += queue[(head + i) % maxQueued]->dwBufferLength;
    bytes -= std::min(bytes, filled);
    return (bytes + blockAlign - 1) / blockAlign;
  }

  void reset(uint16_t align) {
    std::lock_guard lock(m);
    blockAlign = align;
    head = queued = filled = 0;
    started = false;
    failure = MMSYSERR_NOERROR;
  }

  MMRESULT enqueue(WAVEHDR& h) {
    std::lock_guard lock(m);
    if (failure) return failure;
    if (queued == maxQueued) return fail(MMSYSERR_NOMEM);
    setFlags(h, (flagsOf(h) & ~WHDR_DONE) | WHDR_INQUEUE);
    queue[(head + queued) % maxQueued] = &h;
    ++queued;
    return MMSYSERR_NOERROR;
  }

  // Frames are taken from now on, unless the device has failed.
  MMRESULT markStarted() {
    std::lock_guard lock(m);
    if (failure) return failure;
    started = true;
    return MMSYSERR_NOERROR;
  }

  void stopAndReturnBuffers() {
    {
      std::lock_guard lock(m);
      started = false;
      completeAll();
    }
    notify();
  }

 private:
  void completeFront() {
    WAVEHDR& h = *queue[head];
    h.dwBytesRecorded = static_cast<uint32_t>(filled);
    setFlags(h, (flagsOf(h) & ~WHDR_INQUEUE) | WHDR_DONE);
    head = (head + 1) % maxQueued;
    --queued;
    filled = 0;
  }
  void completeAll() {
    while (queued > 0) completeFront();
  }

  // Shared with the delivering thread.
  std::mutex m;
  std::array<WAVEHDR*, maxQueued> queue{};
  std::size_t head = 0, queued = 0, filled = 0;
  std::size_t blockAlign = 4;
  bool started = false;
  MMRESULT failure = MMSYSERR_NOERROR;
};

std::array<Device, maxDevices>& devices() {
  static std::array<Device, maxDevices> d;
  return d;
}

Device* deviceOf(HWAVEIN h) {
  if (h == 0 || h > maxDevices) return nullptr;
  Device& d = devices()[h - 1];
  return d.open ? &d : nullptr;
}

bool validFormat(const PCMWAVEFORMAT& f) {
  const auto& w = f.wf;
  if (w.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (w.nChannels < 1 || w.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (w.nBlockAlign != w.nChannels * f.wBitsPerSample / 8) return false;
  if (w.nSamplesPerSec == 0 || w.nAvgBytesPerSec != static_cast<uint64_t>(w.nSamplesPerSec) * w.nBlockAlign)
    return false;
  return true;
}

MMRESULT imposed(WaveCall call) {
  std::string reason;
  const MMRESULT r = inputBackend().imposedFailure(call, reason);
  return r ? fail(r, reason) : MMSYSERR_NOERROR;
}

bool validHeader(const WAVEHDR* h, uint16_t cb) { return h && cb == sizeof(WAVEHDR) && h->lpData; }

}  // namespace

void setWaveInNotifier(void (*notify)()) { notifier.store(notify, std::memory_order_release); }

MMRESULT waveInGetDevCaps(uint16_t uDeviceID, WAVEINCAPS* pwic, uint16_t cbwic) {
  if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return fail(MMSYSERR_BADDEVICEID);
  if (!pwic || cbwic == 0) return fail(MMSYSERR_INVALPARAM);
  if (MMRESULT r = imposed(WaveCall::getDevCaps)) return r;
  WAVEINCAPS caps{};
  std::string reason;
  if (MMRESULT r = inputBackend().getDevCaps(caps, reason)) return fail(r, reason);
  std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof caps));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* phwi, uint16_t uDeviceID, const PCMWAVEFORMAT* pwf, uintptr_t dwCallback,
                    uintptr_t /*dwCallbackInstance*/, uint32_t fdwOpen) {
  const bool query = fdwOpen & WAVE_FORMAT_QUERY;
  if ((fdwOpen & ~(WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC)) != 0) return fail(MMSYSERR_INVALFLAG);
  // Only polling is offered: no callback of any kind.
  if (dwCallback != 0) return fail(MMSYSERR_NOTSUPPORTED);
  if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return fail(MMSYSERR_BADDEVICEID);
  if (!pwf || (!phwi && !query)) return fail(MMSYSERR_INVALPARAM);
  if (!validFormat(*pwf)) return fail(WAVERR_BADFORMAT, "format PCM non valide");
  if (MMRESULT r = imposed(WaveCall::open)) return r;

  auto& all = devices();
  auto slot = std::find_if(all.begin(), all.end(), [](const Device& d) { return !d.open; });
  if (slot == all.end()) return fail(MMSYSERR_ALLOCATED);

  std::unique_ptr<InputStream> stream;
  std::string reason;
  if (MMRESULT r = inputBackend().open(*pwf, stream, reason)) return fail(r, reason);
  if (query) return MMSYSERR_NOERROR;

  slot->reset(pwf->wf.nBlockAlign);
  slot->stream = std::move(stream);
  slot->streaming = false;
  slot->open = true;
  *phwi = static_cast<HWAVEIN>(slot - all.begin() + 1);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  if (!deviceOf(hwi)) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  if (MMRESULT r = imposed(WaveCall::prepareHeader)) return r;
  if (flagsOf(*pwh) & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  setFlags(*pwh, flagsOf(*pwh) | WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  const uint32_t flags = flagsOf(*pwh);
  if (!(flags & WHDR_PREPARED)) return fail(WAVERR_UNPREPARED);
  if (flags & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  if (MMRESULT r = imposed(WaveCall::addBuffer)) return r;
  if (MMRESULT r = d->enqueue(*pwh)) return r;
  d->stream->bufferQueued();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  if (MMRESULT r = imposed(WaveCall::start)) return r;
  if (MMRESULT r = d->markStarted()) return r;
  if (!d->streaming) {
    std::string reason;
    if (MMRESULT r = d->stream->start(*d, reason)) {
      d->stopAndReturnBuffers();
      return fail(r, reason);
    }
    d->streaming = true;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  d->stopAndReturnBuffers();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  if (!deviceOf(hwi)) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  const uint32_t flags = flagsOf(*pwh);
  if (flags & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  setFlags(*pwh, flags & ~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  // Stop the backend first (no lock held while its thread winds down), then hand back
  // whatever is still queued, so that no caller waits on a closed device.
  d->stream.reset();
  d->stopAndReturnBuffers();
  d->streaming = false;
  d->open = false;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, uint16_t cchText) {
  if (!pszText || cchText == 0) return MMSYSERR_INVALPARAM;
  const bool known = errorTextKnown(mmrError);
  copyTruncated(fullErrorText(mmrError), pszText, cchText);
  return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

char* lstrcpy(char* dst, const char* src) {
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}
