// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/alsa_common.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/wavein/error_text.h"
#include "platform/wavein/sound_server_socket.h"
#include "platform/wavein/utf8.h"

namespace alsa {
namespace {

// ALSA's library writes its complaints to stderr; keep the first one of the current
// call instead, since it often says more than the error code ("cannot find card '0'",
// "PulseAudio: Unable to connect: Connection refused"). Kept in place: the library calls
// back from C, where nothing may throw, and often just when memory ran out.
thread_local char libMessage[160];
// Whether that complaint came just as memory ran out (errno as the failed allocation
// left it), and whether it is the configuration parser's: the parser then takes the text
// it could not keep for one it does not expect ("_toplevel_:79:45:Unexpected char"), and
// a plugin it could not load for one of the wrong version.
thread_local bool parserComplaint = false, memoryOutAtComplaint = false;

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

__attribute__((format(printf, 5, 6))) void keepMessage(const char* file, int, const char*, int, const char* fmt, ...) {
  const int err = errno;  // before anything here sets it
  if (libMessage[0] != '\0') return;
  parserComplaint = file && std::strcmp(baseName(file), "conf.c") == 0;
  memoryOutAtComplaint = err == ENOMEM;
  va_list args;
  va_start(args, fmt);
  const int written = std::vsnprintf(libMessage, sizeof libMessage, fmt, args);
  va_end(args);
  if (written < 0) {
    libMessage[0] = '\0';
    return;
  }
  std::size_t n = std::strlen(libMessage);
  while (n > 0 && (libMessage[n - 1] == '\n' || libMessage[n - 1] == ' ')) libMessage[--n] = '\0';
}

bool anySoundCard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

MMRESULT codeOfOpenError(int err) {
  switch (-err) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    default: return MMSYSERR_BADDEVICEID;
  }
}

}  // namespace

void clearMessage() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&keepMessage); });
  libMessage[0] = '\0';
  parserComplaint = memoryOutAtComplaint = false;
}

namespace {
// Memory is short now: not even this much can be had. Asked only of a call that failed.
bool memoryShort() {
  constexpr std::size_t probe = 1 << 20;
  void* p = std::malloc(probe);
  asm volatile("" : : "r"(p) : "memory");  // asked for, not optimised away
  std::free(p);
  return p == nullptr;
}
}  // namespace

bool ranOutOfMemory(int err) {
  return err == -ENOMEM || memoryOutAtComplaint || (parserComplaint && memoryShort());
}

std::string reason(const std::string& pcm, int err) {
  return "ALSA « " + pcm + " » : " + (libMessage[0] == '\0' ? snd_strerror(err) : libMessage);
}

MMRESULT openCapture(const std::string& name, Pcm& pcm, std::string& why) {
  clearMessage();
  snd_pcm_t* p = nullptr;
  const int err = snd_pcm_open(&p, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err >= 0) {
    pcm.reset(p);
    return MMSYSERR_NOERROR;
  }
  // The library's words first, cut to leave room for the hint: they name what is
  // missing ("Unknown PCM …", "cannot find card '0'").
  const std::string hint = err == -ENOENT && !anySoundCard() && !soundServerAnswers()
                               ? " (ni carte son ni serveur de son)"
                               : "";
  if (ranOutOfMemory(err)) {
    // Not the configuration's fault: the parser's own words would say it is.
    why = parserComplaint ? "ALSA « " + name + " » : configuration non lue, faute de mémoire"
                          : utf8Prefix(reason(name, err), reasonRoom(MMSYSERR_NOMEM), "…");
    return MMSYSERR_NOMEM;
  }
  const MMRESULT code = codeOfOpenError(err);
  why = utf8Prefix(reason(name, err), reasonRoom(code) - hint.size(), "…") + hint;
  return code;
}

snd_pcm_format_t sampleFormat(uint16_t bits) { return bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE; }

}  // namespace alsa
