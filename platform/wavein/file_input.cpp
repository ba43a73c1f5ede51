// SPDX-License-Identifier: GPL-3.0-or-later
// A PCM WAV file played as the sound card: looped, paced by the clock at the rate the
// instrument asks, resampled from the file's own rate when the two differ, a mono
// file feeding both channels. The file is read as it plays, so its length costs no
// memory, and checked at every opening, so a file changed in between is seen.
#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/caps_fields.h"
#include "platform/wavein/error_text.h"
#include "platform/wavein/frame_clock.h"
#include "platform/wavein/paced_source.h"
#include "platform/wavein/utf8.h"
#include "platform/wavein/wav_header.h"

namespace {

using frameClock::Wide;

constexpr uint32_t maxRate = 192000;                          // asked by the instrument
constexpr int minFileRate = 100, maxFileRate = 768000;        // read from a file
constexpr sf_count_t readFrames = 4096;                       // one read from the file
// How far the resampler's filter reaches on each side of an instant, in frames of the
// slower of the two rates: with 128 the first frame after a new start is within one
// step of what the filter gives once it has run for long (measured on libsoxr's
// medium quality, from 100 Hz to 768 kHz either way).
constexpr uint32_t filterReach = 128;

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? path : name;
}

// "« name » : why", the name cut so that the whole fits the error text of code.
std::string fileReason(const std::string& path, std::string_view why, MMRESULT code = MMSYSERR_BADDEVICEID) {
  const std::size_t reasonRoom = ::reasonRoom(code);
  const std::string before = "« ", after = " » : ";
  const std::string fitted = utf8Prefix(why, reasonRoom - before.size() - after.size() - 8, "…");
  const std::size_t room = reasonRoom - before.size() - after.size() - fitted.size();
  return before + utf8Prefix(baseName(path), room, "…") + after + fitted;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct SndFileClose {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// Declared after the descriptor, so the library lets go of it before it is closed.
struct WavFile {
  Fd fd;
  std::unique_ptr<SNDFILE, SndFileClose> sf;
  SF_INFO info{};
  WavHeader header;  // as the file's bytes give it
};

std::string formatName(int format) {
  SF_FORMAT_INFO fi{};
  fi.format = format;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) != 0 || fi.name == nullptr) return {};
  return fi.name;
}

std::string unsupportedBits(unsigned bits) {
  return "PCM " + std::to_string(bits) + (bits > 1 ? " bits" : " bit") + " : seuls 8 et 16 bits sont lus";
}

// Why a WAV file's samples cannot be read, empty when they can.
std::string encodingProblem(const WavFile& wav) {
  const int sub = wav.info.format & SF_FORMAT_SUBMASK;
  const unsigned bits = wav.header.validBits;
  // The library reads samples of under 8 bits a byte each, as if they were 8 bits.
  if (sub == SF_FORMAT_PCM_U8 && bits > 0 && bits < 8) return unsupportedBits(bits);
  if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16) return {};
  const std::string name = formatName(sub);
  const std::string known = name.empty() ? "" : " (" + name + ")";
  switch (sub) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
      // A 20-bit file reads as 24 bits of PCM: its own figure is the one to name.
      return unsupportedBits(bits > 16 ? bits : sub == SF_FORMAT_PCM_24 ? 24u : 32u);
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return "échantillons flottants : seul le PCM 8 ou 16 bits est lu";
    default:
      return "format compressé" + known + " : seul le PCM 8 ou 16 bits est lu";
  }
}

// A writer that cannot go back to the header, such as one writing to a pipe, leaves
// sizes this large in it: the length is unknown, and the file is what it holds.
constexpr uint32_t unknownLength = 0x7FFFF000;

bool lengthUnknown(const WavHeader& h) {
  return h.dataSize >= unknownLength && (h.riffSize >= unknownLength || h.riffSize == 0);
}

std::string headerCut(uint64_t fileSize) { return "fichier tronqué : en-tête coupé à " + std::to_string(fileSize) + " octets"; }

std::string truncated(uint64_t declared, uint64_t present) {
  return "fichier tronqué : " + std::to_string(declared) + " octets de son annoncés, " + std::to_string(present) +
         " présents";
}

// The data chunk as the header declares it, against what the file holds: a header
// whose sizes agree with each other declares a file that was cut short; one whose data
// chunk does not fit in the RIFF chunk that holds it is damaged.
std::string sizeProblem(const WavFile& wav, off_t fileSize) {
  const SF_INFO& info = wav.info;
  const WavHeader& h = wav.header;
  if (h.cutAt) return headerCut(*h.cutAt);
  if (!h.hasData) return {};
  const int bytes = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 1 : 2;
  const uint64_t present = static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels * bytes);
  const uint64_t declared = h.dataSize;
  // Whole frames only are present; a partial last frame is no truncation.
  if (declared < present + static_cast<uint64_t>(info.channels * bytes)) return {};
  if (lengthUnknown(h)) return {};
  // The RIFF chunk holds at least "WAVE" and the data chunk's own header besides.
  if (h.riffSize != 0 && declared + 12 > h.riffSize)
    return "taille absurde : " + std::to_string(declared) + " octets annoncés, fichier de " + std::to_string(fileSize);
  return truncated(declared, present);
}

std::string absurdRate(uint32_t rate) { return "fréquence absurde : " + std::to_string(rate) + " Hz"; }

// Why an opened sound file cannot be played, empty when it can.
std::string unplayable(const WavFile& wav, off_t fileSize) {
  const SF_INFO& info = wav.info;
  const int type = info.format & SF_FORMAT_TYPEMASK;
  if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
    const std::string name = formatName(type);
    return "pas un fichier RIFF/WAVE" + (name.empty() ? "" : " (" + name + ")");
  }
  if (std::string why = encodingProblem(wav); !why.empty()) return why;
  if (info.channels < 1 || info.channels > 2)
    return std::to_string(info.channels) + " voies : seuls mono et stéréo sont lus";
  if (info.samplerate < minFileRate || info.samplerate > maxFileRate) return absurdRate(static_cast<uint32_t>(info.samplerate));
  if (std::string why = sizeProblem(wav, fileSize); !why.empty()) return why;
  if (info.frames <= 0) return "aucun échantillon";
  return {};
}

// What the file's own header says when the library refuses it: a rate the library
// cannot even hold, or a header cut short. Empty when it says nothing more.
std::string refusedHeader(const WavHeader& h) {
  if (h.hasFormat && (h.rate < minFileRate || h.rate > maxFileRate)) return absurdRate(h.rate);
  if (h.cutAt) return headerCut(*h.cutAt);
  return {};
}

// Opens path as a PCM WAV file whose samples can be played; reason says why not.
MMRESULT openWav(const std::string& path, WavFile& wav, std::string& reason) {
  // Not blocking, so a FIFO given by mistake is refused rather than waited on.
  wav.fd = Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (wav.fd.fd < 0) {
    const int err = errno;
    reason = fileReason(path, err == ENOENT || err == ENOTDIR ? "fichier introuvable"
                              : err == EACCES                ? "lecture interdite"
                                                             : std::string("ouverture impossible (") +
                                                                   std::strerror(err) + ")");
    return MMSYSERR_BADDEVICEID;
  }
  struct stat st {};
  if (::fstat(wav.fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = fileReason(path, "pas un fichier ordinaire");
    return MMSYSERR_BADDEVICEID;
  }
  const std::optional<WavHeader> header = readWavHeader(wav.fd.fd);
  wav.header = header.value_or(WavHeader{});
  wav.info = {};
  wav.sf.reset(sf_open_fd(wav.fd.fd, SFM_READ, &wav.info, SF_FALSE));
  if (!wav.sf) {
    const int err = sf_error(nullptr);
    std::string why = header ? refusedHeader(*header) : std::string();
    if (why.empty())
      why = err == SF_ERR_UNRECOGNISED_FORMAT ? std::string("pas un fichier RIFF/WAVE")
                                              : std::string("en-tête WAVE illisible (") + sf_error_number(err) + ")";
    reason = fileReason(path, why);
    return MMSYSERR_BADDEVICEID;
  }
  const std::string why = unplayable(wav, st.st_size);
  if (!why.empty()) {
    reason = fileReason(path, why);
    wav.sf.reset();
    return MMSYSERR_BADDEVICEID;
  }
  return MMSYSERR_NOERROR;
}

struct ResamplerDelete {
  void operator()(soxr_t r) const { soxr_delete(r); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, ResamplerDelete>;

// Stereo 16-bit frames of the file, looped, at the instrument's rate, written in the
// stream's format. Frame k of the stream is the file's instant k / rate.
class FileSource final : public FrameSource {
 public:
  FileSource(std::string path, WavFile wav, const PCMWAVEFORMAT& f, Resampler resampler)
      : path_(std::move(path)), wav_(std::move(wav)), format_(f), resampler_(std::move(resampler)) {
    const std::size_t fileChannels = static_cast<std::size_t>(wav_.info.channels);
    raw_.resize(static_cast<std::size_t>(readFrames) * fileChannels);
    in_.resize(2 * static_cast<std::size_t>(readFrames));
    out_.resize(2 * static_cast<std::size_t>(readFrames));
    rate_ = f.wf.nSamplesPerSec;
    const auto fileRate = static_cast<uint32_t>(wav_.info.samplerate);
    grid_ = rate_ / std::gcd(rate_, fileRate);
    // Frames run through the resampler before a new position, so that its filter has
    // settled on the signal by the first frame handed over, rather than ringing from
    // the silence it starts on; whole steps of the grid, so that the file's frames keep
    // falling on the stream's instants.
    const uint64_t reach = uint64_t{filterReach} * rate_ / std::min(rate_, fileRate);
    primeFrames_ = (reach + grid_ - 1) / grid_ * grid_;
  }

  // A file that fails while it plays is named, as it is when it cannot be opened.
  bool fill(uint64_t first, uint32_t n, void* data, std::string& reason) override {
    if (play(first, n, data, reason)) return true;
    reason = fileReason(path_, reason, MMSYSERR_NODRIVER);
    return false;
  }

 private:
  bool play(uint64_t first, uint32_t n, void* data, std::string& reason) {
    if ((!positioned_ || static_cast<int64_t>(first) != next_) && !moveTo(static_cast<int64_t>(first), reason))
      return false;
    unsigned char* out = static_cast<unsigned char*>(data);
    while (n > 0) {
      const uint32_t part = std::min<uint32_t>(n, static_cast<uint32_t>(out_.size() / 2));
      if (!produce(out_.data(), part, reason)) return false;
      out = convert(out_.data(), part, out);
      n -= part;
      next_ += part;
    }
    return true;
  }

  bool moveTo(int64_t first, std::string& reason) {
    if (positioned_ && resampler_ && first > next_ && first - next_ <= rate_)
      return discard(static_cast<uint64_t>(first - next_), reason);
    // The stream's frame that the resampler starts from: before the one asked, on the
    // grid, and before the file's start if need be, since the file loops.
    Wide from = first;
    if (resampler_) {
      from -= primeFrames_;
      Wide steps = from / grid_;
      if (from % grid_ < 0) --steps;
      from = steps * grid_;
    }
    const Wide fileFrames = wav_.info.frames;
    Wide at = from * wav_.info.samplerate / rate_ % fileFrames;
    if (at < 0) at += fileFrames;
    if (sf_seek(wav_.sf.get(), static_cast<sf_count_t>(at), SEEK_SET) < 0) {
      reason = std::string("lecture impossible (") + sf_strerror(wav_.sf.get()) + ")";
      return false;
    }
    inLeft_ = 0;
    if (resampler_) soxr_clear(resampler_.get());
    next_ = static_cast<int64_t>(from);
    positioned_ = true;
    return discard(static_cast<uint64_t>(first - next_), reason);
  }

  bool discard(uint64_t frames, std::string& reason) {
    while (frames > 0) {
      const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(frames, out_.size() / 2));
      if (!produce(out_.data(), part, reason)) return false;
      frames -= part;
      next_ += part;
    }
    return true;
  }

  // n stereo frames at the instrument's rate into out.
  bool produce(int16_t* out, uint32_t n, std::string& reason) {
    std::size_t done = 0;
    int idle = 0;
    while (done < n) {
      if (inLeft_ == 0 && !readInput(reason)) return false;
      std::size_t used = 0, made = 0;
      if (resampler_) {
        if (soxr_error_t e = soxr_process(resampler_.get(), inAt_, inLeft_, &used, out + 2 * done, n - done, &made)) {
          reason = std::string("rééchantillonnage : ") + e;
          return false;
        }
      } else {
        used = made = std::min<std::size_t>(inLeft_, n - done);
        std::copy_n(inAt_, 2 * made, out + 2 * done);
      }
      inAt_ += 2 * used;
      inLeft_ -= used;
      done += made;
      idle = used == 0 && made == 0 ? idle + 1 : 0;
      if (idle > 2) {
        reason = "rééchantillonnage : aucun progrès";
        return false;
      }
    }
    return true;
  }

  // The next frames of the file, from its start again at its end, as stereo: a whole
  // read's worth however short the file, so that the cost of a frame does not grow as
  // the file shrinks.
  bool readInput(std::string& reason) {
    const std::size_t frames = shortFile() ? tileWhole(reason) : readAround(reason);
    if (frames == 0) {
      if (reason.empty()) reason = "le fichier ne se lit plus";
      return false;
    }
    const std::size_t channels = static_cast<std::size_t>(wav_.info.channels);
    if (channels == 1) {
      for (std::size_t i = 0; i < frames; ++i) in_[2 * i] = in_[2 * i + 1] = raw_[i];
    } else {
      std::copy_n(raw_.data(), channels * frames, in_.data());
    }
    inAt_ = in_.data();
    inLeft_ = frames;
    return true;
  }

  bool shortFile() const { return wav_.info.frames <= readFrames; }

  // Reads on from where the file stands, over its end to its start; 0 when it gives nothing.
  std::size_t readAround(std::string&) {
    const std::size_t channels = static_cast<std::size_t>(wav_.info.channels);
    std::size_t frames = 0;
    bool atStart = false;
    while (frames < static_cast<std::size_t>(readFrames)) {
      const sf_count_t got = sf_readf_short(wav_.sf.get(), raw_.data() + channels * frames,
                                            readFrames - static_cast<sf_count_t>(frames));
      if (got > 0) {
        frames += static_cast<std::size_t>(got);
        atStart = false;
      } else if (atStart || sf_seek(wav_.sf.get(), 0, SEEK_SET) < 0) {
        break;  // nothing from the start either
      } else {
        atStart = true;
      }
    }
    return frames;
  }

  // A file shorter than one read is read once and repeated from memory, its position
  // kept by the library as for a long one.
  std::size_t tileWhole(std::string& reason) {
    SNDFILE* sf = wav_.sf.get();
    const auto length = static_cast<std::size_t>(wav_.info.frames);
    const std::size_t channels = static_cast<std::size_t>(wav_.info.channels);
    if (whole_.empty()) {
      const sf_count_t at = sf_seek(sf, 0, SEEK_CUR);
      whole_.resize(channels * length);
      if (sf_seek(sf, 0, SEEK_SET) < 0 || sf_readf_short(sf, whole_.data(), wav_.info.frames) != wav_.info.frames ||
          sf_seek(sf, std::max<sf_count_t>(at, 0), SEEK_SET) < 0) {
        whole_.clear();
        reason = "le fichier ne se lit plus";
        return 0;
      }
    }
    const auto at = static_cast<std::size_t>(std::max<sf_count_t>(sf_seek(sf, 0, SEEK_CUR), 0)) % length;
    const auto frames = static_cast<std::size_t>(readFrames);
    for (std::size_t i = 0; i < frames; ++i)
      std::copy_n(whole_.data() + channels * ((at + i) % length), channels, raw_.data() + channels * i);
    sf_seek(sf, static_cast<sf_count_t>((at + frames) % length), SEEK_SET);
    return frames;
  }

  unsigned char* convert(const int16_t* stereo, uint32_t n, unsigned char* out) const {
    for (uint32_t i = 0; i < n; ++i) out = putFrame(stereo[2 * i], stereo[2 * i + 1], format_, out);
    return out;
  }

  const std::string path_;
  WavFile wav_;
  PCMWAVEFORMAT format_;
  Resampler resampler_;  // none when the file has the instrument's rate
  uint32_t rate_ = 0;
  uint32_t grid_ = 1;          // stream frames between instants where a file frame falls
  uint64_t primeFrames_ = 0;
  int64_t next_ = 0;  // the stream's frame that the file and resampler stand at
  bool positioned_ = false;  // at the first frame asked for, the resampler too
  std::vector<int16_t> raw_, in_, out_;
  std::vector<int16_t> whole_;  // a short file's every frame, as the file has them
  const int16_t* inAt_ = nullptr;  // stereo frames read and not yet used
  std::size_t inLeft_ = 0;
};

class FileBackend final : public InputBackend {
 public:
  explicit FileBackend(std::string path) : path_(std::move(path)) {}

  std::string name() const override { return "« " + baseName(path_) + " »"; }

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    WavFile wav;
    if (MMRESULT r = openWav(path_, wav, reason)) return r;
    caps = {};
    caps.vDriverVersion = 0x0100;
    const std::string base = baseName(path_);
    copyName(caps.szPname, base);
    caps.dwFormats = allStandardFormats;  // any rate, size and channel count is made from the file
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    const uint32_t rate = f.wf.nSamplesPerSec;
    if (rate == 0 || rate > maxRate) {
      reason = std::to_string(rate) + " échantillons par seconde : hors de portée du fichier";
      return WAVERR_BADFORMAT;
    }
    WavFile wav;
    if (MMRESULT r = openWav(path_, wav, reason)) return r;
    Resampler resampler;
    if (static_cast<uint32_t>(wav.info.samplerate) != rate) {
      soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
      io.flags |= SOXR_NO_DITHER;  // the same file gives the same samples every time
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
      const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads of its own
      soxr_error_t error = nullptr;
      resampler.reset(soxr_create(wav.info.samplerate, rate, 2, &error, &io, &quality, &runtime));
      if (error != nullptr || !resampler) {
        reason = fileReason(path_, std::string("rééchantillonnage impossible (") + (error ? error : "?") + ")",
                            MMSYSERR_ERROR);
        return MMSYSERR_ERROR;
      }
    }
    stream = makePacedStream(f, std::make_unique<FileSource>(path_, std::move(wav), f, std::move(resampler)),
                             "« " + baseName(path_) + " »");
    return MMSYSERR_NOERROR;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<InputBackend> makeFileBackend(std::string path) { return std::make_unique<FileBackend>(std::move(path)); }
