// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input layer: the open devices, the backend they record from, the reasons of
// the last errors and who to wake when a buffer completes. One object owns all of it,
// made by main after the application object (each test makes its own); the wave-input
// functions act on the one made last that still lives.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/wavein/wave_types.h"
#include "platform/wavein/input_backend.h"

class DeviceQueue;
class ErrorReasons;
class StreamTap;

struct WaveInOptions {
  // How long the GUI thread waits for a call that can wait on a sound server: asking for
  // capabilities, opening, starting; and closing, after which the device is left behind
  // (the program is ending or opening another one anyway).
  std::chrono::milliseconds callWait{5000};
  std::chrono::milliseconds closeWait{1000};
  // Deliveries this soon after one that filled a buffer are pieces of that one, sent
  // apart by the server: well under the shortest time between two real ones (4 ms).
  std::chrono::microseconds pieceGap{2000};
};

// A failure imposed on a call before the layer makes it, for devices that fail on demand.
using WaveFaultHook = std::function<MMRESULT(WaveCall, std::string& reason)>;

class WaveInLayer {
 public:
  // backend: null for the one TRAZAN_INPUT names, chosen at first use.
  explicit WaveInLayer(void (*notify)() = nullptr, std::unique_ptr<InputBackend> backend = nullptr,
                       WaveInOptions options = {});
  ~WaveInLayer();  // closes every device still open
  WaveInLayer(const WaveInLayer&) = delete;
  WaveInLayer& operator=(const WaveInLayer&) = delete;

  // The layer the wave-input functions use; null when there is none.
  static WaveInLayer* current();

  void setErrorReason(MMRESULT code, std::string_view reason);
  std::string errorReason(MMRESULT code) const;
  int openDevices() const;
  // The input's resolved name (InputBackend::resolvedName): empty before the first
  // capabilities query has answered, or when the input cannot tell.
  std::string inputName();
  // Every frame the streaming device delivers, for readers besides the instrument; lives
  // as long as the layer. The first device started holds it until it is closed: each of
  // its streams begins there, at its rate.
  StreamTap& tap() { return *tap_; }
  // Closes every open device; what is still queued is handed back.
  void closeAll();

  MMRESULT getDevCaps(uint16_t id, WAVEINCAPS* caps, uint16_t size);
  MMRESULT open(HWAVEIN* handle, uint16_t id, const PCMWAVEFORMAT* format, uintptr_t callback, uint32_t flags);
  MMRESULT prepareHeader(HWAVEIN h, WAVEHDR* header, uint16_t size);
  MMRESULT addBuffer(HWAVEIN h, WAVEHDR* header, uint16_t size);
  MMRESULT start(HWAVEIN h);
  MMRESULT reset(HWAVEIN h);
  MMRESULT unprepareHeader(HWAVEIN h, WAVEHDR* header, uint16_t size);
  MMRESULT close(HWAVEIN h);

 private:
  // Tests set up what the program never changes (tests/support: scripted_input.h).
  friend struct WaveInLayerTesting;
  // Also removes the fault hook, which belongs to the device it was set for.
  void installBackend(std::unique_ptr<InputBackend> backend);

  struct Device {
    bool open = false;
    bool streaming = false;
    bool tapped = false;  // it holds the tap
    PCMWAVEFORMAT format{};
    std::shared_ptr<DeviceQueue> queue;
    std::shared_ptr<InputStream> stream;
  };
  static constexpr std::size_t maxDevices = 8;

  Device* deviceOf(HWAVEIN h);
  MMRESULT fail(MMRESULT code, std::string_view reason = {});
  MMRESULT imposed(WaveCall call);
  std::shared_ptr<InputBackend> sharedBackend();
  void release(Device& d);
  // What the program is told of a call that did not return in time.
  std::string noAnswer(std::chrono::milliseconds wait);
  static void wakeTapped(void* stream);

  WaveInLayer* previous_;
  void (*notify_)();
  std::shared_ptr<InputBackend> backend_;
  WaveInOptions options_;
  WaveFaultHook hook_;
  std::shared_ptr<ErrorReasons> reasons_;
  std::unique_ptr<StreamTap> tap_;
  std::array<Device, maxDevices> devices_{};
  bool tapHeld_ = false;
  // What the backend said of device 0, for questions asked while it records: a device
  // that cannot be opened twice could not answer them.
  std::optional<WAVEINCAPS> knownCaps_;
};
