// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/scripted_input.h"

#include <algorithm>
#include <cstring>

#include "platform/wavein/caps_fields.h"
#include "platform/wavein/wave_in_layer.h"

namespace {

// Simulates a wave-input device in memory: opening, starting and closing a stream only update the
// records of a ScriptedDevice, and a test's calls push frames, gaps or failures into the sink
// started last. The backend owns the device and streams hold a reference to it, so streams must be
// closed before the backend goes. Scripted failures arrive either through the layer's fault hook
// or from the backend and its streams. One mutex guards the records, another the hang switch, so
// the records stay reachable while an open or a close hangs.
class ScriptedStream final : public InputStream {
 public:
  explicit ScriptedStream(ScriptedDevice& d) : d_(d) {}
  ~ScriptedStream() override {
    // Waits before touching the records, so a stream whose close hangs still counts as open and
    // started.
    d_.waitWhileHanging();
    d_.streamClosed(sink_, sink_ != nullptr);
  }
  MMRESULT start(FrameSink& sink, std::string& reason) override {
    // A code of zero counts as no failure. On a real one sink_ stays null, so the destructor
    // lowers the open count alone.
    if (auto it = d_.failing.find(WaveCall::start); it != d_.failing.end() && it->second) {
      reason = d_.failureReason;
      return it->second;
    }
    sink_ = &sink;
    d_.streamStarted(&sink);
    return MMSYSERR_NOERROR;
  }
  void bufferQueued() override {
    // Buffers queued before the start find no sink and receive nothing.
    if (sink_) d_.bufferQueued(sink_);
  }

 private:
  ScriptedDevice& d_;
  FrameSink* sink_ = nullptr;
};

class ScriptedBackend final : public InputBackend {
 public:
  ScriptedDevice device;

  std::string name() const override { return "Carte de test"; }
  std::string resolvedName() const override { return "test:" + device.inputName; }

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    // A scripted result wins over the busy answer.
    if (device.capsResult) {
      reason = device.failureReason;
      return device.capsResult;
    }
    if (device.exclusive && device.openStreams() > 0) {
      reason = "périphérique de test occupé";
      return MMSYSERR_ALLOCATED;
    }
    caps = device.caps;
    return MMSYSERR_NOERROR;
  }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    device.waitWhileHanging();
    const uint32_t rate = f.wf.nSamplesPerSec;  // the record is packed: no references into it
    if (device.exclusive && device.openStreams() > 0) {
      reason = "périphérique de test occupé";
      return MMSYSERR_ALLOCATED;
    }
    if (device.refusedRates.count(rate)) {
      reason = std::to_string(rate) + " Hz refusés par le périphérique de test";
      return WAVERR_BADFORMAT;
    }
    // Reached only past the busy and rate checks, so refused opens are never recorded; the
    // stream's destructor lowers the count again.
    device.streamOpened(rate);
    stream = std::make_unique<ScriptedStream>(device);
    return MMSYSERR_NOERROR;
  }
};

// The first start of a stream fails in the stream itself; once it runs, a later start
// fails before reaching it. The other calls fail before the backend.
MMRESULT imposedFailure(const ScriptedDevice& device, WaveCall call, std::string& reason) {
  // The count covers the whole device: one running stream is enough for another stream's start to
  // fail here.
  if (call == WaveCall::start && device.startedStreams() == 0) return MMSYSERR_NOERROR;
  auto it = device.failing.find(call);
  if (it == device.failing.end() || !it->second) return MMSYSERR_NOERROR;
  reason = device.failureReason;
  return it->second;
}

}  // namespace

ScriptedDevice::ScriptedDevice() {
  caps.wMid = 1;
  caps.wPid = 2;
  caps.vDriverVersion = 0x0100;
  std::strcpy(caps.szPname, "Carte de test");
  caps.dwFormats = allStandardFormats;
  // Matches deliver() and bufferQueued(), which halve the sample count to get frames.
  caps.wChannels = 2;
}

void ScriptedDevice::hang(bool on) {
  {
    std::lock_guard lock(hangM_);
    hanging_ = on;
  }
  hangCv_.notify_all();
}

void ScriptedDevice::waitWhileHanging() {
  std::unique_lock lock(hangM_);
  hangCv_.wait(lock, [this] { return !hanging_; });
}

void ScriptedDevice::streamOpened(uint32_t rate) {
  std::lock_guard lock(m_);
  opened_.push_back(rate);
  ++open_;
}

void ScriptedDevice::streamStarted(FrameSink* sink) {
  std::lock_guard lock(m_);
  sinks_.push_back(sink);
}

void ScriptedDevice::streamClosed(FrameSink* sink, bool started) {
  std::lock_guard lock(m_);
  --open_;
  // The sink started before this one, if still open, becomes the target of deliveries again.
  if (started) sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

std::vector<uint32_t> ScriptedDevice::openedRates() const {
  std::lock_guard lock(m_);
  return opened_;
}

int ScriptedDevice::openStreams() const {
  std::lock_guard lock(m_);
  return open_;
}

int ScriptedDevice::startedStreams() const {
  std::lock_guard lock(m_);
  return static_cast<int>(sinks_.size());
}

bool ScriptedDevice::deliver(const std::vector<int16_t>& interleaved) {
  std::lock_guard lock(m_);
  if (sinks_.empty()) return false;
  // Six samples make three frames; an odd last sample is dropped. The sink runs with m_ held, so a
  // closing stream waits for the delivery to end, and the sink must not call back into methods
  // that take m_.
  sinks_.back()->frames(interleaved.data(), interleaved.size() / 2);
  return true;
}

bool ScriptedDevice::skip(uint64_t frames) {
  std::lock_guard lock(m_);
  if (sinks_.empty()) return false;
  sinks_.back()->skipped(frames);
  return true;
}

bool ScriptedDevice::failNow(MMRESULT code, const std::string& reason) {
  std::lock_guard lock(m_);
  if (sinks_.empty()) return false;
  // The sink stays registered, so the stream counts as started until it is closed.
  sinks_.back()->failed(code, reason);
  return true;
}

void ScriptedDevice::writeOnQueue(std::vector<int16_t> interleaved) {
  std::lock_guard lock(m_);
  onQueue_ = std::move(interleaved);
}

void ScriptedDevice::bufferQueued(FrameSink* sink) {
  std::lock_guard lock(m_);
  // The frames are kept, so the same ones are written at the next queuing.
  if (!onQueue_.empty()) sink->frames(onQueue_.data(), onQueue_.size() / 2);
}

ScriptedDevice& installScriptedDevice() {
  auto backend = std::make_unique<ScriptedBackend>();
  // Moving the pointer below leaves the device where it is, so this reference stays valid while
  // the backend lives.
  ScriptedDevice& d = backend->device;
  // A current layer must exist here, whereas the two functions below do nothing without one.
  WaveInLayer& layer = *WaveInLayer::current();
  WaveInLayerTesting::installBackend(layer, std::move(backend));
  WaveInLayerTesting::setFaultHook(layer, [&d](WaveCall call, std::string& reason) { return imposedFailure(d, call, reason); });
  // Each scripted delivery stands for a wake-up of its own, however soon it follows.
  WaveInOptions options = WaveInLayerTesting::options(layer);
  options.pieceGap = std::chrono::microseconds(0);
  WaveInLayerTesting::setOptions(layer, options);
  return d;
}

void installInputBackend(std::unique_ptr<InputBackend> backend) {
  if (auto* l = WaveInLayer::current()) WaveInLayerTesting::installBackend(*l, std::move(backend));
}

void setWaveInErrorReason(MMRESULT code, std::string_view reason) {
  if (auto* l = WaveInLayer::current()) l->setErrorReason(code, reason);
}
