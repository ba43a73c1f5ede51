// ALSA backend: capabilities probed from the PCM's hardware parameters; an open stream
// is read continuously by its own thread (poll on the PCM and on a stop event), and
// recovers from overruns and suspends as arecord does.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/input_backend.h"

namespace {

constexpr unsigned periodMicroseconds = 2000;
constexpr unsigned bufferMicroseconds = 200000;

std::string alsaReason(const std::string& pcm, int err) { return "ALSA « " + pcm + " » : " + snd_strerror(err); }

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
  return snd_pcm_hw_params_set_access(pcm, t.p, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
         snd_pcm_hw_params_set_format(pcm, t.p, sampleFormat(bits)) == 0 &&
         snd_pcm_hw_params_set_channels(pcm, t.p, channels) == 0 && snd_pcm_hw_params_test_rate(pcm, t.p, rate, 0) == 0;
}

void copyName(char (&out)[32], const std::string& name) {
  std::size_t n = std::min(name.size(), sizeof out - 1);
  if (n < name.size())
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), n);
}

uint16_t libraryVersion() {
  unsigned major = 0, minor = 0;
  std::sscanf(snd_asoundlib_version(), "%u.%u", &major, &minor);
  return static_cast<uint16_t>((major & 0xFF) << 8 | (minor & 0xFF));
}

class AlsaStream final : public InputStream {
 public:
  AlsaStream(snd_pcm_t* pcm, std::string name, std::size_t frameBytes, snd_pcm_uframes_t period)
      : pcm_(pcm), name_(std::move(name)), period_(period), scratch_(frameBytes * period) {}

  ~AlsaStream() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] auto w = ::write(stopFd_, &one, sizeof one);
      thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    snd_pcm_close(pcm_);
  }

  MMRESULT start(FrameSink& sink, std::string& reason) override {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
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

  void run(FrameSink& sink) {
    const nfds_t pcmFds = fds_.size() - 1;
    int idleErrors = 0;
    for (;;) {
      if (::poll(fds_.data(), fds_.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return sink.failed(MMSYSERR_NODRIVER, std::string("poll : ") + std::strerror(errno));
      }
      if (fds_.back().revents) return;
      unsigned short revents = 0;
      snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), static_cast<unsigned>(pcmFds), &revents);
      if (!(revents & (POLLIN | POLLERR | POLLHUP))) continue;

      bool gotFrames = false;
      for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, scratch_.data(), period_);
        if (n > 0) {
          sink.frames(scratch_.data(), static_cast<std::size_t>(n));
          gotFrames = true;
          continue;
        }
        if (n == -EAGAIN || n == 0) break;
        if (int r = recover(static_cast<int>(n)); r < 0) return sink.failed(MMSYSERR_NODRIVER, alsaReason(name_, r));
        if (stopRequested(0)) return;
      }
      if (gotFrames || !(revents & (POLLERR | POLLHUP))) {
        idleErrors = 0;
        continue;
      }
      // An error reported by poll while nothing can be read: ask the PCM what it is.
      int err = 0;
      switch (snd_pcm_state(pcm_)) {
        case SND_PCM_STATE_XRUN: err = recover(-EPIPE); break;
        case SND_PCM_STATE_SUSPENDED: err = recover(-ESTRPIPE); break;
        case SND_PCM_STATE_DISCONNECTED: err = -ENODEV; break;
        default: err = ++idleErrors > 50 ? -EIO : 0; break;
      }
      if (err < 0) return sink.failed(MMSYSERR_NODRIVER, alsaReason(name_, err));
    }
  }

  snd_pcm_t* pcm_;
  std::string name_;
  snd_pcm_uframes_t period_;
  std::vector<char> scratch_;
  std::vector<pollfd> fds_;
  int stopFd_ = -1;
  std::thread thread_;
};

class AlsaBackend final : public InputBackend {
 public:
  explicit AlsaBackend(std::string pcm) : pcm_(std::move(pcm)) {}

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); err < 0) {
      reason = alsaReason(pcm_, err);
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

    std::string name = snd_pcm_name(pcm) ? snd_pcm_name(pcm) : pcm_;
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_malloc(&info);
    if (snd_pcm_info(pcm, info) == 0) {
      const int card = snd_pcm_info_get_card(info);
      char* cardName = nullptr;
      if (card >= 0 && snd_card_get_name(card, &cardName) == 0 && cardName) {
        name = cardName;
        std::free(cardName);
        caps.wPid = static_cast<uint16_t>(card);
      }
    }
    snd_pcm_info_free(info);
    copyName(caps.szPname, name);
    caps.vDriverVersion = libraryVersion();
    snd_pcm_close(pcm);
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); err < 0) {
      reason = alsaReason(pcm_, err);
      return codeOfOpenError(err);
    }
    const unsigned rate = f.wf.nSamplesPerSec;
    HwParams hw;
    int err = snd_pcm_hw_params_any(pcm, hw.p);
    if (err == 0) err = snd_pcm_hw_params_set_access(pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err == 0 && (snd_pcm_hw_params_set_format(pcm, hw.p, sampleFormat(f.wBitsPerSample)) < 0 ||
                     snd_pcm_hw_params_set_channels(pcm, hw.p, f.wf.nChannels) < 0 ||
                     snd_pcm_hw_params_set_rate(pcm, hw.p, rate, 0) < 0)) {
      snd_pcm_close(pcm);
      reason = "ALSA « " + pcm_ + " » : " + std::to_string(rate) + " Hz, " + std::to_string(f.wf.nChannels) +
               " voie(s), " + std::to_string(f.wBitsPerSample) + " bits refusés";
      return WAVERR_BADFORMAT;
    }
    unsigned period = periodMicroseconds, buffer = bufferMicroseconds;
    int dir = 0;
    if (err == 0) snd_pcm_hw_params_set_buffer_time_near(pcm, hw.p, &buffer, &dir);
    if (err == 0) snd_pcm_hw_params_set_period_time_near(pcm, hw.p, &period, &dir);
    if (err == 0) err = snd_pcm_hw_params(pcm, hw.p);
    snd_pcm_uframes_t periodFrames = 0;
    if (err == 0) err = snd_pcm_hw_params_get_period_size(hw.p, &periodFrames, &dir);
    if (err == 0) {
      snd_pcm_sw_params_t* sw = nullptr;
      snd_pcm_sw_params_malloc(&sw);
      err = snd_pcm_sw_params_current(pcm, sw);
      if (err == 0) err = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames);
      if (err == 0) err = snd_pcm_sw_params(pcm, sw);
      snd_pcm_sw_params_free(sw);
    }
    if (err < 0) {
      snd_pcm_close(pcm);
      reason = alsaReason(pcm_, err);
      return MMSYSERR_ERROR;
    }
    stream = std::make_unique<AlsaStream>(pcm, pcm_, f.wf.nBlockAlign, std::max<snd_pcm_uframes_t>(periodFrames, 1));
    return MMSYSERR_NOERROR;
  }

 private:
  std::string pcm_;
};

}  // namespace

std::unique_ptr<InputBackend> makeAlsaBackend(std::string pcmName) {
  return std::make_unique<AlsaBackend>(std::move(pcmName));
}
