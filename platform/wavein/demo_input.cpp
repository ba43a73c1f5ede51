// SPDX-License-Identifier: GPL-3.0-or-later
// Built-in signal generator: two sines in a 2:3 ratio (440 Hz on the left at half of
// full scale, 660 Hz on the right at three tenths), paced by the monotonic clock. The
// signals are the same physical ones at every rate, so slow rates alias as sampled
// signals do.
#include <cmath>
#include <numbers>
#include <string_view>
#include <numeric>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/caps_fields.h"
#include "platform/wavein/paced_source.h"

namespace {

constexpr uint32_t leftHz = 440, rightHz = 660;
constexpr double leftAmplitude = 0.5 * 32768, rightAmplitude = 0.3 * 32768;
constexpr uint32_t maxRate = 192000;
constexpr std::string_view productName = "Générateur de démonstration";

int16_t sineSample(uint64_t n, uint32_t hz, uint32_t rate, double amplitude, double phase) {
  // Whole-cycle part removed in integers, so the phase stays exact however long it runs.
  const double cycle = static_cast<double>((n * hz) % rate) / rate;
  return static_cast<int16_t>(std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * cycle + phase)));
}

// One tone's samples at one rate. They repeat every rate / gcd(hz, rate) frames, so one
// period computed once serves the whole stream.
class Tone {
 public:
  Tone(uint32_t hz, uint32_t rate, double amplitude, double phase) : period_(rate / std::gcd(hz, rate)) {
    samples_.resize(period_);
    for (uint32_t n = 0; n < period_; ++n) samples_[n] = sineSample(n, hz, rate, amplitude, phase);
  }
  // Frames from n on, one at a time: a division per frame would cost more than the rest.
  class Reader {
   public:
    Reader(const Tone& t, uint64_t n) : tone_(t), at_(static_cast<uint32_t>(n % t.period_)) {}
    int16_t next() {
      const int16_t s = tone_.samples_[at_];
      if (++at_ == tone_.period_) at_ = 0;
      return s;
    }

   private:
    const Tone& tone_;
    uint32_t at_;
  };

 private:
  uint32_t period_;
  std::vector<int16_t> samples_;
};

class DemoSource final : public FrameSource {
 public:
  explicit DemoSource(const PCMWAVEFORMAT& f)
      : format_(f),
        left_(leftHz, f.wf.nSamplesPerSec, leftAmplitude, 0.0),
        right_(rightHz, f.wf.nSamplesPerSec, rightAmplitude, std::numbers::pi / 4) {}

  bool fill(uint64_t first, uint32_t n, void* data, std::string&) override {
    unsigned char* out = static_cast<unsigned char*>(data);
    Tone::Reader left(left_, first), right(right_, first);
    for (uint32_t k = 0; k < n; ++k) out = putFrame(left.next(), right.next(), format_, out);
    return true;
  }

 private:
  PCMWAVEFORMAT format_;
  Tone left_, right_;
};

class DemoBackend final : public InputBackend {
 public:
  std::string name() const override { return std::string(productName); }
  std::string resolvedName() const override { return "demo"; }
  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string&) override {
    caps = {};
    caps.wMid = 0;
    caps.wPid = 0;
    caps.vDriverVersion = 0x0100;
    copyName(caps.szPname, productName);
    caps.dwFormats = allStandardFormats;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }
  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (f.wf.nSamplesPerSec > maxRate) {
      reason = std::to_string(f.wf.nSamplesPerSec) + " échantillons par seconde : trop rapide pour le générateur";
      return WAVERR_BADFORMAT;
    }
    stream = makePacedStream(f, std::make_unique<DemoSource>(f), name());
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

std::unique_ptr<InputBackend> makeDemoBackend() { return std::make_unique<DemoBackend>(); }
