// SPDX-License-Identifier: GPL-3.0-or-later
// ALSA backend: capabilities probed from the PCM's hardware parameters; an open stream
// is read continuously by its own thread (poll on the PCM and on a stop event), and
// recovers from overruns and suspends as arecord does. A PCM that stops delivering
// without saying why (a suspended sound server, a wedged driver) is reported as failed
// after a while, so that nobody waits for a buffer that will never fill.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned periodMicroseconds = 2000;
constexpr unsigned bufferMicroseconds = 200000;
// How long a running PCM may deliver nothing before it counts as gone. Longer than a
// sound server takes to start a stream or to come back from a short suspend.
constexpr auto minimumStall = std::chrono::seconds(5);
constexpr int pollTimeoutMs = 250;
// Recoveries in a row that bring no frame before the PCM counts as gone.
constexpr int maxRecoveries = 16;
// How long nothing may be wanted (the instrument stopped, a dialog open) before the PCM
// rests. Longer than any gap between two passes, so a running instrument never rests.
constexpr auto restAfter = std::chrono::milliseconds(500);

// ALSA's library writes its complaints to stderr; keep the first one of the current
// call instead, since it often says more than the error code ("cannot find card '0'",
// "PulseAudio: Unable to connect: Connection refused").
thread_local std::string libMessage;

__attribute__((format(printf, 5, 6))) void keepLibMessage(const char*, int, const char*, int, const char* fmt, ...) {
  if (!libMessage.empty()) return;
  char text[160];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  libMessage = text;
  while (!libMessage.empty() && (libMessage.back() == '\n' || libMessage.back() == ' ')) libMessage.pop_back();
}

bool anySoundCard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

// The library's own message when it gave one during the call, else the code's text.
std::string alsaReason(const std::string& pcm, int err) {
  return "ALSA « " + pcm + " » : " + (libMessage.empty() ? std::string(snd_strerror(err)) : libMessage);
}

// Why a PCM could not be opened, in the sound system's words, with a plain hint when
// there is nothing at all to open.
std::string openFailureReason(const std::string& pcm, int err) {
  std::string reason = alsaReason(pcm, err);
  if (err == -ENOENT && !anySoundCard()) reason = "ni carte son ni serveur de son (" + reason + ")";
  return reason;
}

MMRESULT codeOfOpenError(int err) {
  switch (-err) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    default: return MMSYSERR_BADDEVICEID;
  }
}

struct HwParams {
  snd_pcm_hw_params_t* p = nullptr;
  HwParams() { snd_pcm_hw_params_malloc(&p); }
  ~HwParams() { snd_pcm_hw_params_free(p); }
  HwParams(const HwParams&) = delete;
  HwParams& operator=(const HwParams&) = delete;
};

snd_pcm_format_t sampleFormat(uint16_t bits) { return bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE; }

bool supports(snd_pcm_t* pcm, const snd_pcm_hw_params_t* any, uint16_t bits, unsigned channels, unsigned rate) {
  HwParams t;
  snd_pcm_hw_params_copy(t.p, any);
  return snd_pcm_hw_params_set_access(pcm, t.p, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
         snd_pcm_hw_params_set_format(pcm, t.p, sampleFormat(bits)) >= 0 &&
         snd_pcm_hw_params_set_channels(pcm, t.p, channels) >= 0 && snd_pcm_hw_params_test_rate(pcm, t.p, rate, 0) >= 0;
}

void copyName(char (&out)[32], const std::string& name) {
  const std::string_view head = utf8Head(name, sizeof out - 1);
  std::memset(out, 0, sizeof out);
  std::memcpy(out, head.data(), head.size());
}

// The library's major and minor version, as a driver version word (major in the high byte).
uint16_t libraryVersion() {
  unsigned major = 0, minor = 0;
  std::sscanf(snd_asoundlib_version(), "%u.%u", &major, &minor);
  return static_cast<uint16_t>((major & 0xFF) << 8 | (minor & 0xFF));
}

// A plugin PCM has no card; its first dump line names what it talks to
// ("ALSA <-> PulseAudio PCM I/O Plugin").
std::string pluginName(snd_pcm_t* pcm) {
  snd_output_t* out = nullptr;
  if (snd_output_buffer_open(&out) < 0) return {};
  std::string name;
  if (snd_pcm_dump(pcm, out) == 0) {
    char* text = nullptr;
    const std::size_t size = snd_output_buffer_string(out, &text);
    std::string first(text, size);
    first = first.substr(0, first.find('\n'));
    constexpr std::string_view prefix = "ALSA <-> ", suffix = " PCM I/O Plugin";
    if (first.starts_with(prefix) && first.ends_with(suffix))
      name = first.substr(prefix.size(), first.size() - prefix.size() - suffix.size());
  }
  snd_output_close(out);
  return name;
}

// The card's name for a PCM on a card; else the sound server's or plugin's name with the
// PCM's; else the PCM's name.
std::string productName(snd_pcm_t* pcm, const std::string& pcmName, uint16_t& cardNumber) {
  snd_pcm_info_t* info = nullptr;
  snd_pcm_info_malloc(&info);
  std::string name;
  if (snd_pcm_info(pcm, info) == 0) {
    const int card = snd_pcm_info_get_card(info);
    char* cardName = nullptr;
    if (card >= 0 && snd_card_get_name(card, &cardName) == 0 && cardName) {
      name = cardName;
      std::free(cardName);
      cardNumber = static_cast<uint16_t>(card);
    }
  }
  snd_pcm_info_free(info);
  if (!name.empty()) return name;
  const std::string plugin = pluginName(pcm);
  if (plugin.empty()) return pcmName;
  const std::string both = plugin + " (" + pcmName + ")";
  return both.size() < 32 ? both : plugin;
}

class AlsaStream final : public InputStream {
 public:
  AlsaStream(snd_pcm_t* pcm, std::string name, std::size_t frameBytes, snd_pcm_uframes_t period,
             Clock::duration stallLimit)
      : pcm_(pcm), name_(std::move(name)), period_(period), stallLimit_(stallLimit), scratch_(frameBytes * period) {}

  ~AlsaStream() override {
    if (thread_.joinable()) {
      signal(stopFd_);
      thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    snd_pcm_close(pcm_);
  }

  void bufferQueued() override {
    if (resting_.load()) signal(wakeFd_);
  }

  MMRESULT start(FrameSink& sink, std::string& reason) override {
    libMessage.clear();
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || wakeFd_ < 0) {
      reason = std::string("eventfd : ") + std::strerror(errno);
      return MMSYSERR_NOMEM;
    }
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) {
      reason = alsaReason(name_, count < 0 ? count : -EINVAL);
      return MMSYSERR_ERROR;
    }
    fds_.resize(static_cast<std::size_t>(count) + 1);
    if (int err = snd_pcm_poll_descriptors(pcm_, fds_.data(), static_cast<unsigned>(count)); err < 0) {
      reason = alsaReason(name_, err);
      return MMSYSERR_ERROR;
    }
    fds_.back() = {stopFd_, POLLIN, 0};
    if (int err = snd_pcm_start(pcm_); err < 0) {
      reason = alsaReason(name_, err);
      return MMSYSERR_NODRIVER;
    }
    thread_ = std::thread([this, &sink] { run(sink); });
    return MMSYSERR_NOERROR;
  }

 private:
  static void signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
  }

  bool stopRequested(int timeoutMs) {
    pollfd p{stopFd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
  }

  // Overrun: prepare and start again. Suspend: resume, or prepare when the driver cannot.
  // Anything else is the end of this device.
  int recover(int err) {
    if (err == -EPIPE) {
      if (int r = snd_pcm_prepare(pcm_); r < 0) return r;
      return snd_pcm_start(pcm_);
    }
    if (err == -ESTRPIPE) {
      int r;
      while ((r = snd_pcm_resume(pcm_)) == -EAGAIN)
        if (stopRequested(100)) return 0;
      if (r < 0) {
        if ((r = snd_pcm_prepare(pcm_)) < 0) return r;
        return snd_pcm_start(pcm_);
      }
      return 0;
    }
    return err;
  }

  // Reads and hands on everything the PCM holds. Returns 0 or the error that stopped it.
  int drain(FrameSink& sink, bool& gotFrames) {
    for (;;) {
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, scratch_.data(), period_);
      if (n > 0) {
        sink.frames(scratch_.data(), static_cast<std::size_t>(n));
        gotFrames = true;
        continue;
      }
      if (n == -EAGAIN || n == 0) return 0;
      return static_cast<int>(n);
    }
  }

  // What the PCM's state says about an error that poll reported while nothing could be read.
  int stateError() {
    switch (snd_pcm_state(pcm_)) {
      case SND_PCM_STATE_XRUN: return -EPIPE;
      case SND_PCM_STATE_SUSPENDED: return -ESTRPIPE;
      case SND_PCM_STATE_DISCONNECTED: return -ENODEV;
      default: return 0;
    }
  }

  // While nothing is wanted, stop the PCM and sleep until a buffer is queued: frames
  // nobody asked for would be dropped anyway, and reading them kept the thread and the
  // sound server busy. False when the stream is to end.
  bool rest(FrameSink& sink) {
    snd_pcm_drop(pcm_);
    resting_.store(true);
    // Checked again after resting_ is set, so a buffer queued meanwhile is not missed.
    if (sink.framesWanted() == 0) {
      pollfd p[2] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      while (::poll(p, 2, -1) < 0 && errno == EINTR) {
      }
      if (p[0].revents) return false;
      uint64_t count;
      [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
    }
    resting_.store(false);
    int err = snd_pcm_prepare(pcm_);
    if (err == 0) err = snd_pcm_start(pcm_);
    if (err < 0) {
      sink.failed(MMSYSERR_NODRIVER, alsaReason(name_, err));
      return false;
    }
    return true;
  }

  void run(FrameSink& sink) {
    libMessage.clear();
    const unsigned pcmFds = static_cast<unsigned>(fds_.size() - 1);
    Clock::time_point lastFrames = Clock::now(), lastWanted = lastFrames;
    int recoveries = 0, idleErrors = 0;
    for (;;) {
      const int ready = ::poll(fds_.data(), fds_.size(), pollTimeoutMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return sink.failed(MMSYSERR_NODRIVER, std::string("poll : ") + std::strerror(errno));
      }
      if (fds_.back().revents) return;

      unsigned short revents = 0;
      // A PCM whose events cannot be told (a plugin that lost its server) is in trouble:
      // the read below says what the trouble is.
      if (ready > 0 && snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), pcmFds, &revents) < 0) revents = POLLERR;

      bool gotFrames = false;
      int err = 0;
      if (ready == 0 || (revents & (POLLIN | POLLERR | POLLHUP))) err = drain(sink, gotFrames);
      if (gotFrames) {
        lastFrames = Clock::now();
        recoveries = idleErrors = 0;
      }
      if (err == 0 && !gotFrames && (revents & (POLLERR | POLLHUP))) {
        err = stateError();
        // An error poll keeps reporting while the PCM claims to run: give it a few
        // rounds, not forever.
        if (err == 0 && ++idleErrors > 50) err = -EIO;
      }
      if (err < 0) {
        if (++recoveries > maxRecoveries) return sink.failed(MMSYSERR_NODRIVER, alsaReason(name_, err));
        if (int r = recover(err); r < 0) return sink.failed(MMSYSERR_NODRIVER, alsaReason(name_, r));
        if (stopRequested(0)) return;
        continue;
      }
      const Clock::time_point now = Clock::now();
      const auto silent = now - lastFrames;
      if (!gotFrames && silent > stallLimit_) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
        return sink.failed(MMSYSERR_NODRIVER,
                           "ALSA « " + name_ + " » : aucun échantillon depuis " + std::to_string(seconds) + " s");
      }
      if (sink.framesWanted() != 0) {
        lastWanted = now;
      } else if (now - lastWanted > restAfter) {
        if (!rest(sink)) return;
        lastFrames = lastWanted = Clock::now();
        recoveries = idleErrors = 0;
      }
    }
  }

  snd_pcm_t* pcm_;
  std::string name_;
  snd_pcm_uframes_t period_;
  Clock::duration stallLimit_;
  std::vector<char> scratch_;
  std::vector<pollfd> fds_;
  int stopFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> resting_{false};
  std::thread thread_;
};

class AlsaBackend final : public InputBackend {
 public:
  explicit AlsaBackend(std::string pcm) : pcm_(std::move(pcm)) {}

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    libMessage.clear();
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); err < 0) {
      reason = openFailureReason(pcm_, err);
      return codeOfOpenError(err);
    }
    HwParams any;
    if (int err = snd_pcm_hw_params_any(pcm, any.p); err < 0) {
      snd_pcm_close(pcm);
      reason = alsaReason(pcm_, err);
      return MMSYSERR_ERROR;
    }
    caps = {};
    static constexpr unsigned rates[] = {11025, 22050, 44100};
    // Within a rate the bits run mono 8, stereo 8, mono 16, stereo 16 bits.
    uint32_t bit = 1;
    for (unsigned rate : rates)
      for (uint16_t bits : {uint16_t{8}, uint16_t{16}})
        for (unsigned channels : {1u, 2u}) {
          if (supports(pcm, any.p, bits, channels, rate)) caps.dwFormats |= bit;
          bit <<= 1;
        }
    unsigned maxChannels = 0;
    snd_pcm_hw_params_get_channels_max(any.p, &maxChannels);
    caps.wChannels = static_cast<uint16_t>(std::min(maxChannels, 2u));
    copyName(caps.szPname, productName(pcm, pcm_, caps.wPid));
    caps.vDriverVersion = libraryVersion();
    snd_pcm_close(pcm);
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    libMessage.clear();
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); err < 0) {
      reason = openFailureReason(pcm_, err);
      return codeOfOpenError(err);
    }
    const unsigned rate = f.wf.nSamplesPerSec;
    const unsigned channels = f.wf.nChannels;
    const uint16_t bits = f.wBitsPerSample;
    HwParams hw;
    // The library's calls return 0 or more on success (hw_params_any says 1 when it
    // changed something): only a negative result is an error.
    int err = std::min(snd_pcm_hw_params_any(pcm, hw.p), 0);
    if (err == 0) err = std::min(snd_pcm_hw_params_set_access(pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED), 0);
    if (err == 0) {
      // The exact rate asked, or a refusal: a scope must know its sampling rate.
      std::string refused;
      if (snd_pcm_hw_params_set_format(pcm, hw.p, sampleFormat(bits)) < 0) {
        refused = std::to_string(bits) + " bits refusés";
      } else if (snd_pcm_hw_params_set_channels(pcm, hw.p, channels) < 0) {
        refused = std::to_string(channels) + " voie(s) refusée(s)";
      } else if (snd_pcm_hw_params_set_rate(pcm, hw.p, rate, 0) < 0) {
        unsigned low = 0, high = 0;
        int dir = 0;
        snd_pcm_hw_params_get_rate_min(hw.p, &low, &dir);
        snd_pcm_hw_params_get_rate_max(hw.p, &high, &dir);
        refused = std::to_string(rate) + " Hz refusés (" + std::to_string(low) + " à " + std::to_string(high) + " Hz)";
      }
      if (!refused.empty()) {
        snd_pcm_close(pcm);
        reason = "ALSA « " + pcm_ + " » : " + refused;
        return WAVERR_BADFORMAT;
      }
    }
    unsigned period = periodMicroseconds, buffer = bufferMicroseconds;
    int dir = 0;
    if (err == 0) snd_pcm_hw_params_set_buffer_time_near(pcm, hw.p, &buffer, &dir);
    if (err == 0) snd_pcm_hw_params_set_period_time_near(pcm, hw.p, &period, &dir);
    if (err == 0) err = std::min(snd_pcm_hw_params(pcm, hw.p), 0);
    snd_pcm_uframes_t periodFrames = 0, bufferFrames = 0;
    if (err == 0) err = std::min(snd_pcm_hw_params_get_period_size(hw.p, &periodFrames, &dir), 0);
    if (err == 0) err = std::min(snd_pcm_hw_params_get_buffer_size(hw.p, &bufferFrames), 0);
    if (err == 0) {
      snd_pcm_sw_params_t* sw = nullptr;
      snd_pcm_sw_params_malloc(&sw);
      err = std::min(snd_pcm_sw_params_current(pcm, sw), 0);
      if (err == 0) err = std::min(snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames), 0);
      if (err == 0) err = std::min(snd_pcm_sw_params(pcm, sw), 0);
      snd_pcm_sw_params_free(sw);
    }
    if (err < 0) {
      snd_pcm_close(pcm);
      reason = alsaReason(pcm_, err);
      return MMSYSERR_ERROR;
    }
    // At slow rates a plugin's smallest period can be a large part of a second.
    const auto bufferTime = std::chrono::microseconds(1'000'000ull * bufferFrames / std::max(rate, 1u));
    const Clock::duration stall = std::max<Clock::duration>(minimumStall, 3 * bufferTime);
    stream = std::make_unique<AlsaStream>(pcm, pcm_, f.wf.nBlockAlign, std::max<snd_pcm_uframes_t>(periodFrames, 1),
                                          stall);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string pcm_;
};

}  // namespace

std::unique_ptr<InputBackend> makeAlsaBackend(std::string pcmName) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&keepLibMessage); });
  return std::make_unique<AlsaBackend>(std::move(pcmName));
}
