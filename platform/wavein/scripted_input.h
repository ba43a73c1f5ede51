// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A wave-input device driven by tests: its capabilities, the rates it refuses and the
// calls that fail are set up front, and its queued buffer completes when the test
// hands it frames. Installed in-process; no setting of the program reaches it. And
// what tests set up on the layer that the program never changes.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/wave_in_layer.h"

class ScriptedDevice {
 public:
  ScriptedDevice();

  // Set up before the calls it affects.
  WAVEINCAPS caps{};
  MMRESULT capsResult = MMSYSERR_NOERROR;
  std::string failureReason;          // the sound system's words for a scripted failure
  std::set<uint32_t> refusedRates;    // waveInOpen answers WAVERR_BADFORMAT
  std::map<WaveCall, MMRESULT> failing;  // these calls fail every time with the code
                                         // and failureReason
  // Held by one stream at a time, as a card opened directly: a second open, or a
  // capabilities query while a stream is open, finds it busy.
  bool exclusive = false;
  // What the device is named after "test:" for what is kept of an input (its calibration).
  std::string inputName = "carte";

  // Delivers frames (left, right, ...) to the open, started stream, from the calling
  // thread, exactly as a device's thread would; returns false when none is started.
  bool deliver(const std::vector<int16_t>& interleaved);
  // Says the stream lost frames there (0: it cannot tell how many), as a card's
  // overrun or a server's hole does.
  bool skip(uint64_t frames);
  // The device stops for good, as an unplugged card does.
  bool failNow(MMRESULT code, const std::string& reason);
  // Frames the started stream writes each time a buffer is queued, before waveInAddBuffer
  // returns: a device that starts filling a buffer the moment it gets it. Empty: none.
  void writeOnQueue(std::vector<int16_t> interleaved);

  // While on, opening and closing a stream wait until it is off again, as calls into a
  // sound server that stopped answering do.
  void hang(bool on);
  void waitWhileHanging();

  // Seen by the device.
  std::vector<uint32_t> openedRates() const;  // every successful open, trial ones included
  int openStreams() const;
  int startedStreams() const;

  // Used by the backend.
  void streamOpened(uint32_t rate);
  void streamStarted(FrameSink* sink);
  void streamClosed(FrameSink* sink, bool started);
  void bufferQueued(FrameSink* sink);

 private:
  std::mutex hangM_;
  std::condition_variable hangCv_;
  bool hanging_ = false;
  mutable std::mutex m_;
  std::vector<uint32_t> opened_;
  int open_ = 0;
  std::vector<FrameSink*> sinks_;
  std::vector<int16_t> onQueue_;
};

// Installs a fresh scripted device as the current layer's backend, its failing calls as
// the layer's fault hook, and returns it. It lives until the next install; close every
// handle opened on it first.
ScriptedDevice& installScriptedDevice();

// Replaces the current layer's backend (closing nothing: the caller has no device open);
// null chooses again from TRAZAN_INPUT at the next call.
void installInputBackend(std::unique_ptr<InputBackend> backend);
// The sound system's own explanation of an error code, as if a device had given it.
void setWaveInErrorReason(MMRESULT code, std::string_view reason);

struct WaveInLayerTesting {
  static void installBackend(WaveInLayer& layer, std::unique_ptr<InputBackend> backend) {
    layer.installBackend(std::move(backend));
  }
  static void setFaultHook(WaveInLayer& layer, WaveFaultHook hook) { layer.hook_ = std::move(hook); }
  static WaveInOptions options(const WaveInLayer& layer) { return layer.options_; }
  static void setOptions(WaveInLayer& layer, WaveInOptions options) { layer.options_ = options; }
};
