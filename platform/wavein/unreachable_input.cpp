// SPDX-License-Identifier: GPL-3.0-or-later
// What a setting that names no input gives: a device that cannot be reached, and says why.
#include <string>

#include "platform/wavein/backend_factories.h"

namespace {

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

std::unique_ptr<InputBackend> makeUnreachableBackend(std::string reason) {
  return std::make_unique<UnreachableBackend>(std::move(reason));
}
