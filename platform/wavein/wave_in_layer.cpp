// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/wave_in_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/wavein/bounded_call.h"
#include "platform/wavein/device_queue.h"
#include "platform/wavein/error_text.h"
#include "platform/wavein/header_flags.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/stream_tap.h"

namespace {

// Carries out the wave-input calls on a small table of devices over a replaceable backend. Calls
// check their arguments first, and an installed hook may then impose a fault before the device is
// touched. Backend work that could hang runs on a helper thread with a bounded wait, so whatever
// it uses is shared and outlives a caller that gave up. An open device pairs a stream, which
// delivers sound, with a queue, which receives it: open makes both, start joins them, and release
// closes the queue before it lets the stream go. One device at a time holds the tap.
WaveInLayer* currentLayer = nullptr;

bool validFormat(const PCMWAVEFORMAT& f) {
  const auto& w = f.wf;
  if (w.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (w.nChannels < 1 || w.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // 16-bit stereo needs 2 * 16 / 8 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
  if (w.nBlockAlign != w.nChannels * f.wBitsPerSample / 8) return false;
  // Multiplied in 64 bits, so that a huge rate cannot wrap round to a byte rate that seems to
  // agree.
  if (w.nSamplesPerSec == 0 || w.nAvgBytesPerSec != static_cast<uint64_t>(w.nSamplesPerSec) * w.nBlockAlign)
    return false;
  return true;
}

bool validHeader(const WAVEHDR* h, uint16_t cb) { return h && cb == sizeof(WAVEHDR) && h->lpData; }

// The outcome of a call made on another thread; shared, since the call may outlive the wait.
struct CallResult {
  MMRESULT code = MMSYSERR_NOERROR;
  std::string reason;
};

// What the GUI thread's caller learns of a call left behind or never started.
MMRESULT outcome(Bounded b, const CallResult& r, const std::string& silent, std::string& reason) {
  switch (b) {
    case Bounded::done:
      reason = r.reason;
      return r.code;
    case Bounded::timedOut:
      // r is not read here: the helper left behind may still be writing to it.
      reason = silent;
      return MMSYSERR_NODRIVER;
    case Bounded::noThread:
      reason = "impossible de lancer un fil d'exécution";
      return MMSYSERR_NOMEM;
    case Bounded::noMemory:
      reason.clear();
      return MMSYSERR_NOMEM;
  }
  return MMSYSERR_ERROR;
}

}  // namespace

// Layers stack: the newest becomes the current one, and its destructor puts back the one that was
// current before it.
WaveInLayer::WaveInLayer(void (*notify)(), std::unique_ptr<InputBackend> backend, WaveInOptions options)
    : previous_(currentLayer),
      notify_(notify),
      backend_(std::move(backend)),
      options_(options),
      reasons_(std::make_shared<ErrorReasons>()),
      tap_(std::make_unique<StreamTap>()) {
  currentLayer = this;
}

WaveInLayer::~WaveInLayer() {
  closeAll();
  if (currentLayer == this) currentLayer = previous_;
}

WaveInLayer* WaveInLayer::current() { return currentLayer; }

void WaveInLayer::installBackend(std::unique_ptr<InputBackend> backend) {
  backend_ = std::move(backend);
  hook_ = nullptr;  // faults belong to the device they were set up for
  // What the former device said of itself must not stand in for the new one when that one is busy.
  knownCaps_.reset();
}

// The backend is made on first need, from the environment, unless one was installed before.
// Callers get a share of it, so a helper still inside a call keeps its backend alive after
// installBackend has put another in its place.
std::shared_ptr<InputBackend> WaveInLayer::sharedBackend() {
  if (!backend_) {
    const char* setting = std::getenv("TRAZAN_INPUT");
    backend_ = makeInputBackend(setting ? setting : "");
  }
  return backend_;
}

std::string WaveInLayer::noAnswer(std::chrono::milliseconds wait) {
  const std::string name = sharedBackend()->name();
  // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 2000 ms stays 2.
  return (name.empty() ? "" : name + " : ") + "pas de réponse en " + std::to_string((wait.count() + 999) / 1000) + " s";
}

std::string WaveInLayer::inputName() { return sharedBackend()->resolvedName(); }

void WaveInLayer::setErrorReason(MMRESULT code, std::string_view reason) { reasons_->set(code, reason); }
std::string WaveInLayer::errorReason(MMRESULT code) const { return reasons_->get(code); }

int WaveInLayer::openDevices() const {
  return static_cast<int>(std::count_if(devices_.begin(), devices_.end(), [](const Device& d) { return d.open; }));
}

MMRESULT WaveInLayer::fail(MMRESULT code, std::string_view reason) {
  reasons_->set(code, reason);
  return code;
}

// Asks the hook whether this call is to fail. Without a hook, or when it answers 0, the call goes
// on; any other code is recorded with its reason and ends the call.
MMRESULT WaveInLayer::imposed(WaveCall call) {
  if (!hook_) return MMSYSERR_NOERROR;
  std::string reason;
  const MMRESULT r = hook_(call, reason);
  return r ? fail(r, reason) : MMSYSERR_NOERROR;
}

WaveInLayer::Device* WaveInLayer::deviceOf(HWAVEIN h) {
  // Handles are slot numbers plus one, so 0 is never a handle and slot 0 answers to 1. A slot that
  // is opened again gives the same handle as before.
  if (h == 0 || h > maxDevices) return nullptr;
  Device& d = devices_[h - 1];
  return d.open ? &d : nullptr;
}

MMRESULT WaveInLayer::getDevCaps(uint16_t id, WAVEINCAPS* pwic, uint16_t cbwic) {
  if (id != 0 && id != WAVE_MAPPER) return fail(MMSYSERR_BADDEVICEID);
  if (!pwic || cbwic == 0) return fail(MMSYSERR_INVALPARAM);
  if (MMRESULT r = imposed(WaveCall::getDevCaps)) return r;
  auto result = std::make_shared<CallResult>();
  auto found = std::make_shared<WAVEINCAPS>();
  // The helper owns its share of the backend and of both results: if it answers after the wait, it
  // writes to memory that still exists and that the caller no longer reads.
  const Bounded b = runBounded("trazan-caps", options_.callWait, [backend = sharedBackend(), result, found] {
    result->code = backend->getDevCaps(*found, result->reason);
  });
  std::string reason;
  WAVEINCAPS caps{};
  if (MMRESULT r = outcome(b, *result, noAnswer(options_.callWait), reason)) {
    // A device that cannot be opened twice is busy with our own recording: what it said
    // before still describes it.
    if (r != MMSYSERR_ALLOCATED || openDevices() == 0 || !knownCaps_) return fail(r, reason);
    caps = *knownCaps_;
  } else {
    caps = *found;
    knownCaps_ = caps;
  }
  // A shorter record gets the leading bytes only; a longer one keeps what lies past the structure
  // untouched.
  std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof caps));
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInLayer::open(HWAVEIN* phwi, uint16_t id, const PCMWAVEFORMAT* pwf, uintptr_t dwCallback, uint32_t fdwOpen) {
  const bool query = fdwOpen & WAVE_FORMAT_QUERY;
  if ((fdwOpen & ~(WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC)) != 0) return fail(MMSYSERR_INVALFLAG);
  // Only polling is offered: no callback of any kind.
  if (dwCallback != 0) return fail(MMSYSERR_NOTSUPPORTED);
  if (id != 0 && id != WAVE_MAPPER) return fail(MMSYSERR_BADDEVICEID);
  if (!pwf || (!phwi && !query)) return fail(MMSYSERR_INVALPARAM);
  if (!validFormat(*pwf)) return fail(WAVERR_BADFORMAT, "format PCM non valide");
  if (MMRESULT r = imposed(WaveCall::open)) return r;

  // Searched before the device is touched. A query needs a free slot too, though it will not
  // occupy it.
  auto slot = std::find_if(devices_.begin(), devices_.end(), [](const Device& d) { return !d.open; });
  if (slot == devices_.end()) return fail(MMSYSERR_ALLOCATED);

  auto result = std::make_shared<CallResult>();
  // The stream arrives in a shared box: one opened after the wait has run out is destroyed with
  // the box's last share, and never reaches a slot.
  auto stream = std::make_shared<std::unique_ptr<InputStream>>();
  const PCMWAVEFORMAT format = *pwf;
  const Bounded b = runBounded("trazan-open", options_.callWait, [backend = sharedBackend(), result, stream, format] {
    result->code = backend->open(format, *stream, result->reason);
  });
  std::string reason;
  if (MMRESULT r = outcome(b, *result, noAnswer(options_.callWait), reason)) return fail(r, reason);
  // A query has really opened the device; its stream is dropped with the box.
  if (query) return MMSYSERR_NOERROR;

  try {
    // Made before the slot takes anything else, so that running out of memory here leaves the slot
    // closed and the stream still in its box.
    slot->queue = std::make_shared<DeviceQueue>(pwf->wf.nBlockAlign, notify_, reasons_, options_.pieceGap);
  } catch (const std::bad_alloc&) {
    return fail(MMSYSERR_NOMEM);
  }
  slot->stream = std::shared_ptr<InputStream>(std::move(*stream));
  slot->format = format;
  slot->streaming = false;
  // Until this is set, the slot counts as free and its handle as invalid.
  slot->open = true;
  *phwi = static_cast<HWAVEIN>(slot - devices_.begin() + 1);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInLayer::prepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  if (!deviceOf(hwi)) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  if (MMRESULT r = imposed(WaveCall::prepareHeader)) return r;
  if (polledFlags(*pwh) & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  // Only the prepared bit is added, so preparing a header twice changes nothing more.
  setHeaderFlags(*pwh, polledFlags(*pwh) | WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInLayer::addBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  const uint32_t flags = polledFlags(*pwh);
  if (!(flags & WHDR_PREPARED)) return fail(WAVERR_UNPREPARED);
  if (flags & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  if (MMRESULT r = imposed(WaveCall::addBuffer)) return r;
  // A device's failure keeps the reason it reported.
  if (MMRESULT r = d->queue->enqueue(*pwh)) return r == MMSYSERR_NOMEM ? fail(r) : r;
  // Comes after the enqueue, so a stream that wakes at once finds the buffer there.
  d->stream->bufferQueued();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInLayer::start(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  if (MMRESULT r = imposed(WaveCall::start)) return r;
  if (MMRESULT r = d->queue->markStarted()) return r;
  // reset acts on the queue and leaves the stream running, so a start that follows it has only the
  // queue to mark.
  if (d->streaming) return MMSYSERR_NOERROR;
  // The first device to get here takes the tap and keeps it until it is released, even if its
  // stream then fails to start; others record without feeding it.
  if (!tapHeld_) {
    tapHeld_ = d->tapped = true;
    d->queue->feedTap(*tap_, d->format);
    tap_->setReaderHook(&WaveInLayer::wakeTapped, d->stream.get());
  }
  if (d->tapped) tap_->begin(d->format.wf.nSamplesPerSec);

  // The hook is asked on the calling thread and its answer carried to the helper, where it is
  // thrown as the error a refused thread gives, so both take the same path and end as
  // MMSYSERR_NOMEM.
  const MMRESULT noThread = imposed(WaveCall::threadStart);
  auto result = std::make_shared<CallResult>();
  const Bounded b = runBounded("trazan-start", options_.callWait, [stream = d->stream, queue = d->queue, result, noThread] {
    // Exceptions become codes inside the helper, since result is all the waiting thread reads.
    try {
      if (noThread) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      result->code = stream->start(*queue, result->reason);
    } catch (const std::system_error&) {
      result->code = MMSYSERR_NOMEM;
      result->reason = "impossible de lancer le fil de capture";
    } catch (const std::bad_alloc&) {
      result->code = MMSYSERR_NOMEM;
      result->reason.clear();
    }
  });
  std::string reason;
  if (MMRESULT r = outcome(b, *result, noAnswer(options_.callWait), reason)) {
    // The queue was marked started above, so it is reset before the failure is reported. streaming
    // stays false, and a later start calls the stream again.
    d->queue->reset();
    return fail(r, reason);
  }
  d->streaming = true;
  return MMSYSERR_NOERROR;
}

// Like unprepareHeader and close, this never asks the hook, so an imposed fault cannot keep a
// caller from winding down.
MMRESULT WaveInLayer::reset(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  d->queue->reset();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInLayer::unprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  if (!deviceOf(hwi)) return fail(MMSYSERR_INVALHANDLE);
  if (!validHeader(pwh, cbwh)) return fail(MMSYSERR_INVALPARAM);
  const uint32_t flags = polledFlags(*pwh);
  if (flags & WHDR_INQUEUE) return fail(WAVERR_STILLPLAYING);
  setHeaderFlags(*pwh, flags & ~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// Gives the tap's reader a way to wake the stream, through the same call that announces a new
// buffer.
void WaveInLayer::wakeTapped(void* stream) { static_cast<InputStream*>(stream)->bufferQueued(); }

void WaveInLayer::release(Device& d) {
  if (d.tapped) {
    // The hook holds a bare pointer to the stream, so it is cleared before the stream is given
    // away below.
    tap_->setReaderHook(nullptr, nullptr);
    tapHeld_ = d.tapped = false;
  }
  // The queued buffers come back first, and for good, so that nothing the stream still
  // delivers while it winds down reaches them (nor the tap), however long that takes.
  d.queue->close();
  // The slot's share of the stream moves to the helper, so the destructor runs there and a slow
  // one costs the caller closeWait at most. The queue is shared as well, to outlast the stream
  // that delivers to it.
  const Bounded b = runBounded("trazan-close", options_.closeWait, [stream = std::move(d.stream), queue = d.queue]() mutable {
    stream.reset();  // the stream ends before the queue it delivers to
  });
  (void)b;  // left behind or not, the device is closed for its caller
  // Drops the slot's share only; a helper still at work keeps its own.
  d.queue.reset();
  d.streaming = false;
  d.open = false;
}

MMRESULT WaveInLayer::close(HWAVEIN hwi) {
  Device* d = deviceOf(hwi);
  if (!d) return fail(MMSYSERR_INVALHANDLE);
  release(*d);
  return MMSYSERR_NOERROR;
}

// Devices are released one after another, so the waits add up when several streams are slow to
// end.
void WaveInLayer::closeAll() {
  for (Device& d : devices_)
    if (d.open) release(d);
}
