// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "platform/wavein/error_text.h"
#include "platform/wavein/utf8.h"

namespace {

// A writer that cannot go back to the header, such as one writing to a pipe, leaves
// sizes this large in it: the length is unknown, and the file is what it holds.
constexpr uint32_t unknownLength = 0x7FFFF000;

bool lengthUnknown(const WavHeader& h) {
  return h.dataSize >= unknownLength && (h.riffSize >= unknownLength || h.riffSize == 0);
}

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

std::string headerCut(uint64_t fileSize) { return "fichier tronqué : en-tête coupé à " + std::to_string(fileSize) + " octets"; }

// The data chunk as the header declares it, against what the file holds: a header
// whose sizes agree with each other declares a file that was cut short; one whose data
// chunk does not fit in the RIFF chunk that holds it is damaged.
std::string sizeProblem(const WavFile& wav, off_t fileSize) {
  const SF_INFO& info = wav.info;
  const WavHeader& h = wav.header;
  if (h.cutAt) return headerCut(*h.cutAt);
  if (!h.hasData) return {};
  const uint64_t present = static_cast<uint64_t>(info.frames) * wav.frameBytes();
  const uint64_t declared = h.dataSize;
  // Whole frames only are present; a partial last frame is no truncation.
  if (declared < present + wav.frameBytes()) return {};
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

}  // namespace

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? path : name;
}

std::string fileReason(const std::string& path, std::string_view why, MMRESULT code) {
  const std::size_t reasonRoom = ::reasonRoom(code);
  const std::string before = "« ", after = " » : ";
  const std::string fitted = utf8Prefix(why, reasonRoom - before.size() - after.size() - 8, "…");
  const std::size_t room = reasonRoom - before.size() - after.size() - fitted.size();
  return before + utf8Prefix(baseName(path), room, "…") + after + fitted;
}


std::string truncated(uint64_t declared, uint64_t present) {
  return "fichier tronqué : " + std::to_string(declared) + " octets de son annoncés, " + std::to_string(present) +
         " présents";
}

uint32_t WavFile::frameBytes() const {
  return static_cast<uint32_t>(info.channels) * ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 1u : 2u);
}

uint64_t WavFile::declaredBytes() const {
  if (header.hasData && !lengthUnknown(header)) return header.dataSize;
  return static_cast<uint64_t>(info.frames) * frameBytes();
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
  errno = 0;
  wav.sf.reset(sf_open_fd(wav.fd.fd, SFM_READ, &wav.info, SF_FALSE));
  if (!wav.sf) {
    // The library's words for memory that ran out ("Internal malloc () failed.") would
    // blame the header.
    if (errno == ENOMEM) throw std::bad_alloc();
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

