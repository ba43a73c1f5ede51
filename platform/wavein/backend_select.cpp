// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"

namespace {

std::unique_ptr<InputBackend>& current() {
  static std::unique_ptr<InputBackend> backend;
  return backend;
}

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

InputBackend& inputBackend() {
  auto& b = current();
  if (!b) {
    const char* setting = std::getenv("TRAZAN_INPUT");
    b = makeInputBackend(setting ? setting : "");
  }
  return *b;
}

void installInputBackend(std::unique_ptr<InputBackend> backend) { current() = std::move(backend); }

std::unique_ptr<InputBackend> makeUnreachableBackend(std::string reason) {
  return std::make_unique<UnreachableBackend>(std::move(reason));
}
