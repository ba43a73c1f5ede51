// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/wave_in_layer.h"

namespace {

// Passes a backend on to the current wave-in layer, and makes one that answers both the capability
// query and open with MMSYSERR_BADDEVICEID and its stored reason, writing neither caps nor stream.
class UnreachableBackend final : public InputBackend {
 public:
  explicit UnreachableBackend(std::string reason) : reason_(std::move(reason)) {}
  MMRESULT getDevCaps(WAVEINCAPS&, std::string& reason) override {
    reason = reason_;
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT open(const PCMWAVEFORMAT&, std::unique_ptr<InputStream>&, std::string& reason) override {
    reason = reason_;
    return MMSYSERR_BADDEVICEID;
  }

 private:
  std::string reason_;
};

}  // namespace

void installInputBackend(std::unique_ptr<InputBackend> backend) {
  // With no current layer nothing is installed, and the backend is destroyed with the parameter.
  if (auto* l = WaveInLayer::current()) l->installBackend(std::move(backend));
}

std::unique_ptr<InputBackend> makeUnreachableBackend(std::string reason) {
  return std::make_unique<UnreachableBackend>(std::move(reason));
}
