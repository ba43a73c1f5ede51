// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/wavein/input_backend.h"

namespace {

std::string shortened(std::string_view v) {
  constexpr std::size_t keep = 24;
  if (v.size() <= keep) return std::string(v);
  std::size_t n = keep;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return std::string(v.substr(0, n)) + "…";
}

std::unique_ptr<InputBackend> fromEnvironment() {
  const char* raw = std::getenv("TRAZAN_INPUT");
  const std::string_view v = raw ? raw : "";
  if (v.empty() || v == "default") return makeAlsaBackend("default");
  if (v == "demo") return makeDemoBackend();
  if (v.starts_with("alsa:") && v.size() > 5) return makeAlsaBackend(std::string(v.substr(5)));
  return makeUnreachableBackend("TRAZAN_INPUT=« " + shortened(v) + " » non reconnu (default, alsa:NOM ou demo)");
}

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
  if (!b) b = fromEnvironment();
  return *b;
}

void installInputBackend(std::unique_ptr<InputBackend> backend) { current() = std::move(backend); }

std::unique_ptr<InputBackend> makeUnreachableBackend(std::string reason) {
  return std::make_unique<UnreachableBackend>(std::move(reason));
}
