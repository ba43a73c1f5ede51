// SPDX-License-Identifier: GPL-3.0-or-later
// A PCM WAV file played as the sound card: looped, paced by the clock at the rate the
// instrument asks, resampled from the file's own rate when the two differ, a mono
// file feeding both channels. The file is read as it plays, so its length costs no
// memory, and checked at every opening, so a file changed in between is seen.
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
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
#include "platform/wavein/wav_file.h"

namespace {

using frameClock::Wide;

constexpr uint32_t maxRate = 192000;                          // asked by the instrument
constexpr sf_count_t readFrames = 4096;                       // one read from the file
// How far the resampler's filter reaches on each side of an instant, in frames of the
// slower of the two rates: with 128 the first frame after a new start is within one
// step of what the filter gives once it has run for long (measured on libsoxr's
// medium quality, from 100 Hz to 768 kHz either way).
constexpr uint32_t filterReach = 128;

// libsoxr makes its working set as it first goes, growing its buffers a little at a
// time, and checks none of those allocations: it is run this far at the opening, once
// through one large call and then as it plays, so that it has all it needs before the
// file plays (measured from 100 Hz to 768 kHz either way, but for files under about
// 1 kHz raised a hundredfold or more, where it still grows for the first minutes). What
// it makes at its creation, unchecked too, can only be left to it.
constexpr std::size_t primeCallFrames = 16 * 4096, primeCallInput = 64 * 4096, primePlayedFrames = 2048;

struct ResamplerDelete {
  void operator()(soxr_t r) const { soxr_delete(r); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, ResamplerDelete>;

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Stereo 16-bit frames of the file, looped, at the instrument's rate, written in the
// stream's format. Frame k of the stream is the file's instant k / rate. Once primed it
// allocates nothing while it plays, however often the file loops or the stream skips.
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
    const uint32_t common = std::gcd(rate_, fileRate);
    grid_ = rate_ / common;
    fileGrid_ = fileRate / common;
    // Frames run through the resampler before a new position, so that its filter has
    // settled on the signal by the first frame handed over, rather than ringing from
    // what it held before; whole steps of the grid, so that the file's frames keep
    // falling on the stream's instants.
    const uint64_t reach = uint64_t{filterReach} * rate_ / std::min(rate_, fileRate);
    primeFrames_ = (reach + grid_ - 1) / grid_ * grid_;
  }

  // Whatever the file needs while it plays is had now: a short file's every frame, the
  // resampler's working set. False with reason when the file cannot be read.
  bool prime(std::string& reason) {
    if (shortFile() && !readWhole()) {
      reason = fileReason(path_, "le fichier ne se lit plus", MMSYSERR_ERROR);
      return false;
    }
    if (!resampler_) return true;
    // Silence will do: what it leaves in the filter is gone before the first frame shown.
    const std::size_t callIn = std::min<uint64_t>(primeCallInput, frameClock::atRate(primeCallFrames, rate_, fileRate()) + 64);
    std::vector<int16_t> in(2 * std::max<std::size_t>(callIn, readFrames)), out(2 * primeCallFrames);
    std::size_t used = 0, made = 0;
    if (!resample(in.data(), callIn, used, out.data(), primeCallFrames, made, reason)) return false;
    std::size_t left = 0;
    const int16_t* at = nullptr;
    for (std::size_t played = 0; played < primePlayedFrames; played += pieceFrames) {
      for (std::size_t got = 0; got < pieceFrames; got += made) {
        if (left == 0) {
          at = in.data();
          left = readFrames;
        }
        if (!resample(at, left, used, out.data(), pieceFrames - got, made, reason)) return false;
        at += 2 * used;
        left -= used;
      }
    }
    return true;
  }

  // A file that fails while it plays is named, as it is when it cannot be opened.
  bool fill(uint64_t first, uint32_t n, void* data, std::string& reason) override {
    if (play(first, n, data, reason)) return true;
    reason = fileReason(path_, reason, MMSYSERR_NODRIVER);
    return false;
  }

 private:
  // What the paced source asks for at a time.
  static constexpr std::size_t pieceFrames = 1024;

  uint32_t fileRate() const { return static_cast<uint32_t>(wav_.info.samplerate); }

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
    uint64_t lead = 0, between = 0;
    if (resampler_) {
      from -= primeFrames_;
      Wide steps = from / grid_;
      if (from % grid_ < 0) --steps;
      from = steps * grid_;
      // The resampler goes on from what it holds, never cleared (that would free its
      // working set, made again at its next frames): its next instant on the grid past
      // every frame given it so far is `from`, the file's frames leading up to it come
      // first, and what it makes before it is let go.
      const uint64_t step = std::max(ceilDiv(outMade_, grid_), ceilDiv(inFed_, fileGrid_));
      lead = step * fileGrid_ - inFed_;
      between = step * grid_ - outMade_;
    }
    const Wide fileFrames = wav_.info.frames;
    Wide at = (from * fileRate() / rate_ - lead) % fileFrames;
    if (at < 0) at += fileFrames;
    if (sf_seek(wav_.sf.get(), static_cast<sf_count_t>(at), SEEK_SET) < 0) {
      reason = std::string("lecture impossible (") + sf_strerror(wav_.sf.get()) + ")";
      return false;
    }
    inLeft_ = 0;
    next_ = static_cast<int64_t>(from) - static_cast<int64_t>(between);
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

  bool resample(const int16_t* in, std::size_t frames, std::size_t& used, int16_t* out, std::size_t room,
                std::size_t& made, std::string& reason) {
    if (soxr_error_t e = soxr_process(resampler_.get(), in, frames, &used, out, room, &made)) {
      reason = std::string("rééchantillonnage : ") + e;
      return false;
    }
    inFed_ += used;
    outMade_ += made;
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
        if (!resample(inAt_, inLeft_, used, out + 2 * done, n - done, made, reason)) return false;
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
    const std::size_t frames = shortFile() ? tileWhole() : readAround(reason);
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

  // Reads on from where the file stands, over its end to its start; 0 when it gives
  // nothing, or when it ends before the frames it had: then it was cut under us, and
  // what it gives now is not the file that was opened.
  std::size_t readAround(std::string& reason) {
    const std::size_t channels = static_cast<std::size_t>(wav_.info.channels);
    std::size_t frames = 0;
    bool atStart = false;
    while (frames < static_cast<std::size_t>(readFrames)) {
      const sf_count_t got = sf_readf_short(wav_.sf.get(), raw_.data() + channels * frames,
                                            readFrames - static_cast<sf_count_t>(frames));
      if (got > 0) {
        frames += static_cast<std::size_t>(got);
        atStart = false;
      } else if (cutShort(reason)) {
        return 0;
      } else if (atStart || sf_seek(wav_.sf.get(), 0, SEEK_SET) < 0) {
        break;  // nothing from the start either
      } else {
        atStart = true;
      }
    }
    return frames;
  }

  // The file ended before its last frame: reason says how much of it is left.
  bool cutShort(std::string& reason) const {
    const sf_count_t at = sf_seek(wav_.sf.get(), 0, SEEK_CUR);
    if (at < 0 || at >= wav_.info.frames) return false;
    struct stat st {};
    const uint64_t size = ::fstat(wav_.fd.fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    const uint64_t declared = wav_.declaredBytes(), start = wav_.header.dataOffset;
    reason = truncated(declared, std::min(size > start ? size - start : 0, declared));
    return true;
  }

  // A file shorter than one read is read once, at the opening, and repeated from
  // memory, its position kept by the library as for a long one.
  bool readWhole() {
    SNDFILE* sf = wav_.sf.get();
    whole_.resize(static_cast<std::size_t>(wav_.info.channels) * static_cast<std::size_t>(wav_.info.frames));
    return sf_seek(sf, 0, SEEK_SET) == 0 && sf_readf_short(sf, whole_.data(), wav_.info.frames) == wav_.info.frames &&
           sf_seek(sf, 0, SEEK_SET) == 0;
  }

  std::size_t tileWhole() {
    SNDFILE* sf = wav_.sf.get();
    const auto length = static_cast<std::size_t>(wav_.info.frames);
    const std::size_t channels = static_cast<std::size_t>(wav_.info.channels);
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
  uint32_t grid_ = 1, fileGrid_ = 1;  // stream and file frames between instants where both fall
  uint64_t primeFrames_ = 0;
  // Frames given the resampler and made by it since it was made: its frame k is the
  // instant of its input frame k * file rate / rate.
  uint64_t inFed_ = 0, outMade_ = 0;
  int64_t next_ = 0;  // the stream's frame that the file and resampler stand at
  bool positioned_ = false;  // at the first frame asked for, the resampler too
  std::vector<int16_t> raw_, in_, out_;
  std::vector<int16_t> whole_;  // a short file's every frame, as the file has them
  const int16_t* inAt_ = nullptr;  // stereo frames read and not yet used
  std::size_t inLeft_ = 0;
};

Resampler makeResampler(uint32_t fileRate, uint32_t rate, soxr_error_t& error) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;  // the same file gives the same samples every time
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads of its own
  error = nullptr;
  return Resampler(soxr_create(fileRate, rate, 2, &error, &io, &quality, &runtime));
}

class FileBackend final : public InputBackend {
 public:
  explicit FileBackend(std::string path) : path_(std::move(path)) {}

  std::string name() const override { return "« " + baseName(path_) + " »"; }
  // The same file by whatever path it is named: its links and the folder it was named
  // from resolved.
  std::string resolvedName() const override {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path_.c_str(), nullptr), &std::free);
    if (real) return "file:" + std::string(real.get());
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path_, ec);
    return "file:" + (ec ? path_ : absolute.lexically_normal().string());
  }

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

  // Out of memory escapes as std::bad_alloc, which the layer reports.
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
      soxr_error_t error = nullptr;
      resampler = makeResampler(static_cast<uint32_t>(wav.info.samplerate), rate, error);
      // Its only words for memory that ran out.
      if (!resampler && error && std::strcmp(error, "malloc failed") == 0) throw std::bad_alloc();
      if (error != nullptr || !resampler) {
        reason = fileReason(path_, std::string("rééchantillonnage impossible (") + (error ? error : "?") + ")",
                            MMSYSERR_ERROR);
        return MMSYSERR_ERROR;
      }
    }
    auto source = std::make_unique<FileSource>(path_, std::move(wav), f, std::move(resampler));
    if (!source->prime(reason)) return MMSYSERR_ERROR;
    stream = makePacedStream(f, std::move(source), "« " + baseName(path_) + " »");
    return MMSYSERR_NOERROR;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<InputBackend> makeFileBackend(std::string path) { return std::make_unique<FileBackend>(std::move(path)); }
