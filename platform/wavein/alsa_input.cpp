// SPDX-License-Identifier: GPL-3.0-or-later
// ALSA backend: a stream is opened at the exact format asked with a period of a sound
// server's longest cycle through a server's plugin, of a display frame on a card, woken
// as soon as a buffer's worth (200 frames) is there, and read by the capture loop, which
// waits on the PCM's descriptors. It recovers from overruns and suspends as arecord does, and is let go
// while the instrument rests. Every call on an open stream's PCM after the open runs on
// the loop's thread, so a sound server that hangs holds up that thread only.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/wavein/alsa_common.h"
#include "platform/wavein/backend_factories.h"
#include "platform/wavein/capture_loop.h"
#include "platform/wavein/graph_cycle.h"

namespace {

// Through a sound server's plugin (PipeWire's and PulseAudio's are external plugins)
// the period is the latency the plugin asks of the server, and the graph runs at the
// shortest any program asks for: the server's longest cycle leaves it as the others
// want it. A card has no graph: a display frame's period gives a picture each frame.
uint32_t periodCycle(snd_pcm_t* pcm) {
  return snd_pcm_type(pcm) == SND_PCM_TYPE_IOPLUG ? graphCycle::serverCycle : graphCycle::displayCycle;
}
constexpr unsigned shortestPeriodUs = 4000;
// Recoveries in a row that bring no frame before the PCM counts as gone.
constexpr int maxRecoveries = 16;
// Rounds in a row whose descriptors report an error while the PCM claims to run.
constexpr int maxIdleErrors = 50;

// What a stream is opened with, and again after each rest.
struct Setup {
  snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
  unsigned channels = 2, rate = 0;
  snd_pcm_uframes_t period = 0, buffer = 0;  // asked, then what the PCM took
  snd_pcm_uframes_t wake = 0;                // frames that make the PCM ready
};

// Sets the hardware and software parameters; the exact format or a refusal, since a
// scope must know its sampling rate.
MMRESULT configure(snd_pcm_t* pcm, const std::string& name, Setup& s, std::string& why) {
  const alsa::HwParams hw = alsa::makeHwParams();
  const alsa::SwParams sw = alsa::makeSwParams();
  if (!hw || !sw) {
    why = alsa::reason(name, -ENOMEM);
    return MMSYSERR_NOMEM;
  }
  // The library's calls return 0 or more on success (hw_params_any says 1 when it
  // changed something): only a negative result is an error.
  int err = std::min(snd_pcm_hw_params_any(pcm, hw.get()), 0);
  if (err == 0) err = std::min(snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED), 0);
  if (err == 0) {
    std::string refused;
    if (snd_pcm_hw_params_set_format(pcm, hw.get(), s.format) < 0) {
      refused = std::to_string(snd_pcm_format_physical_width(s.format)) + " bits refusés";
    } else if (snd_pcm_hw_params_set_channels(pcm, hw.get(), s.channels) < 0) {
      refused = std::to_string(s.channels) + " voie(s) refusée(s)";
    } else if (snd_pcm_hw_params_set_rate(pcm, hw.get(), s.rate, 0) < 0) {
      unsigned low = 0, high = 0;
      int dir = 0;
      snd_pcm_hw_params_get_rate_min(hw.get(), &low, &dir);
      snd_pcm_hw_params_get_rate_max(hw.get(), &high, &dir);
      refused = std::to_string(s.rate) + " Hz refusés (" + std::to_string(low) + " à " + std::to_string(high) + " Hz)";
    }
    if (!refused.empty()) {
      why = "ALSA « " + name + " » : " + refused;
      return WAVERR_BADFORMAT;
    }
  }
  int dir = 0;
  snd_pcm_uframes_t period = s.period, buffer = s.buffer;
  if (err == 0) snd_pcm_hw_params_set_period_size_near(pcm, hw.get(), &period, &dir);
  if (err == 0) snd_pcm_hw_params_set_buffer_size_near(pcm, hw.get(), &buffer);
  if (err == 0) err = std::min(snd_pcm_hw_params(pcm, hw.get()), 0);
  if (err == 0) err = std::min(snd_pcm_hw_params_get_period_size(hw.get(), &s.period, &dir), 0);
  if (err == 0) err = std::min(snd_pcm_hw_params_get_buffer_size(hw.get(), &s.buffer), 0);
  if (err == 0) err = std::min(snd_pcm_sw_params_current(pcm, sw.get()), 0);
  // A cycle is a few frames over a buffer, and not always the same number of frames at
  // the instrument's rate: ready as soon as a buffer can fill, so that each cycle wakes.
  s.wake = std::clamp<snd_pcm_uframes_t>(s.wake, 1, std::max<snd_pcm_uframes_t>(s.period, 1));
  if (err == 0) err = std::min(snd_pcm_sw_params_set_avail_min(pcm, sw.get(), s.wake), 0);
  if (err == 0) err = std::min(snd_pcm_sw_params(pcm, sw.get()), 0);
  if (err < 0) {
    why = alsa::reason(name, err);
    return MMSYSERR_ERROR;
  }
  return MMSYSERR_NOERROR;
}

class AlsaSource final : public CaptureSource {
 public:
  AlsaSource(alsa::Pcm pcm, std::string name, const Setup& setup, std::size_t frameBytes)
      : pcm_(std::move(pcm)), name_(std::move(name)), setup_(setup), scratch_(frameBytes * setup.buffer) {}

 private:
  MMRESULT begin(std::string& why) override {
    alsa::clearMessage();
    recoveries_ = idleErrors_ = 0;
    if (!pcm_) {
      if (MMRESULT code = alsa::openCapture(name_, pcm_, why); code != MMSYSERR_NOERROR) return code;
      // Reads never exceed the first open's buffer, whatever the PCM takes this time.
      Setup again = setup_;
      if (MMRESULT code = configure(pcm_.get(), name_, again, why); code != MMSYSERR_NOERROR) return code;
    }
    if (int err = snd_pcm_start(pcm_.get()); err < 0) {
      why = alsa::reason(name_, err);
      return MMSYSERR_NODRIVER;
    }
    return MMSYSERR_NOERROR;
  }

  // Asked before every wait: a plugin may change its descriptors after a prepare or a
  // recovery, and stale ones report events that are not there.
  int descriptors(pollfd* fds, int room, std::string& why) override {
    const int count = snd_pcm_poll_descriptors_count(pcm_.get());
    if (count <= 0) {
      why = alsa::reason(name_, count < 0 ? count : -EINVAL);
      return -1;
    }
    const int got = snd_pcm_poll_descriptors(pcm_.get(), fds, static_cast<unsigned>(std::min(count, room)));
    if (got < 0) {
      why = alsa::reason(name_, got);
      return -1;
    }
    return got;
  }

  Read read(FrameSink& sink, std::size_t limit, pollfd* fds, int count, std::string& why) override {
    unsigned short revents = 0;
    // A PCM whose events cannot be told (a plugin that lost its server) is in trouble:
    // the calls below say what the trouble is.
    if (count > 0 && snd_pcm_poll_descriptors_revents(pcm_.get(), fds, static_cast<unsigned>(count), &revents) < 0)
      revents = POLLERR;
    // With the hardware's position brought up to date: a plugin over mmap emulation
    // (route or copy over plug over pulse) only moves when asked so, and would else
    // say nothing is there for ever while its descriptors say ready.
    const snd_pcm_sframes_t avail = snd_pcm_avail(pcm_.get());
    if (avail < 0) return recovered(sink, static_cast<int>(avail), why);
    if (avail == 0) {
      if (revents & (POLLERR | POLLHUP)) {
        int err = stateError();
        if (err == 0 && ++idleErrors_ > maxIdleErrors) err = -EIO;
        if (err < 0) return recovered(sink, err, why);
      }
      return {0, true};
    }
    const auto size = static_cast<snd_pcm_uframes_t>(avail);
    const snd_pcm_uframes_t n = std::min({size, static_cast<snd_pcm_uframes_t>(limit), setup_.buffer});
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_.get(), scratch_.data(), n);
    if (got == -EAGAIN || got == 0) return {0, true};
    if (got == -EINTR) return {};
    if (got < 0) return recovered(sink, static_cast<int>(got), why);
    sink.frames(scratch_.data(), static_cast<std::size_t>(got));
    recoveries_ = idleErrors_ = 0;
    return {static_cast<std::size_t>(got), size < std::min<snd_pcm_uframes_t>(limit, setup_.buffer)};
  }

  void release() override { pcm_.reset(); }

  // What the PCM's state says about an error its descriptors reported.
  int stateError() {
    switch (snd_pcm_state(pcm_.get())) {
      case SND_PCM_STATE_XRUN: return -EPIPE;
      case SND_PCM_STATE_SUSPENDED: return -ESTRPIPE;
      case SND_PCM_STATE_DISCONNECTED: return -ENODEV;
      default: return 0;
    }
  }

  // Overrun: prepare and start again. Suspend: resume (asked again at the next round
  // while the driver is not ready), or prepare when the driver cannot. Anything else,
  // or too many rounds in a row, is the end of this device. Either way frames were lost.
  Read recovered(FrameSink& sink, int err, std::string& why) {
    int r = err;
    if (++recoveries_ <= maxRecoveries) {
      if (err == -EPIPE) {
        r = snd_pcm_prepare(pcm_.get());
        if (r == 0) r = snd_pcm_start(pcm_.get());
      } else if (err == -ESTRPIPE) {
        r = snd_pcm_resume(pcm_.get());
        if (r == -EAGAIN) {
          --recoveries_;
          return {0, true};
        }
        if (r < 0) {
          r = snd_pcm_prepare(pcm_.get());
          if (r == 0) r = snd_pcm_start(pcm_.get());
        }
      }
    }
    if (r < 0) {
      why = alsa::reason(name_, r);
      return {0, false, MMSYSERR_NODRIVER};
    }
    sink.skipped(0);
    return {0, true};
  }

  alsa::Pcm pcm_;
  std::string name_;
  Setup setup_;
  std::vector<char> scratch_;
  int recoveries_ = 0, idleErrors_ = 0;
};

class AlsaBackend final : public InputBackend {
 public:
  AlsaBackend(std::string pcm, AlsaOptions options) : pcm_(std::move(pcm)), options_(options) {}

  std::string name() const override { return "ALSA « " + pcm_ + " »"; }
  std::string resolvedName() const override { return "alsa:" + pcm_; }

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override { return alsa::probeCaps(pcm_, caps, reason); }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    alsa::Pcm pcm;
    if (MMRESULT code = alsa::openCapture(pcm_, pcm, reason); code != MMSYSERR_NOERROR) return code;
    Setup s;
    s.format = alsa::sampleFormat(f.wBitsPerSample);
    s.channels = f.wf.nChannels;
    s.rate = f.wf.nSamplesPerSec;
    const std::size_t shortest = (static_cast<std::size_t>(s.rate) * shortestPeriodUs + 999'999) / 1'000'000;
    s.period = std::max<std::size_t>(graphCycle::framesAt(s.rate, periodCycle(pcm.get())), shortest);
    s.wake = graphCycle::bufferFrames;
    // A fifth of a second, and room for a few late wakes at any rate.
    s.buffer = std::max<snd_pcm_uframes_t>(4 * s.period, s.rate / 5);
    if (MMRESULT code = configure(pcm.get(), pcm_, s, reason); code != MMSYSERR_NOERROR) return code;
    s.period = std::max<snd_pcm_uframes_t>(s.period, 1);
    s.buffer = std::max(s.buffer, s.period);
    LoopTiming timing;
    timing.periodFrames = s.period;
    timing.paceSlack = s.period;
    timing.keeper.rate = s.rate;
    timing.keeper.name = name();
    // At slow rates a plugin's smallest period can be a large part of a second: the
    // stall limit covers three of its buffers.
    timing.keeper.deliveryFrames = s.buffer;
    timing.keeper.stallLimit = options_.stallLimit;
    stream = makeLoopStream(std::make_unique<AlsaSource>(std::move(pcm), pcm_, s, f.wf.nBlockAlign), std::move(timing));
    return MMSYSERR_NOERROR;
  }

 private:
  std::string pcm_;
  AlsaOptions options_;
};

}  // namespace

std::unique_ptr<InputBackend> makeAlsaBackend(std::string pcmName, AlsaOptions options) {
  return std::make_unique<AlsaBackend>(std::move(pcmName), options);
}
