// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/caps_fields.h"

#include <cstdio>
#include <cstring>

#include "platform/wavein/utf8.h"

// Fills capability fields and checks rates for server sources; serverSourceCaps() builds its
// report from the name and version helpers.
void copyName(char (&field)[32], std::string_view name) {
  // One byte is held back so that the zeroed field keeps a terminating NUL.
  const std::string_view head = utf8Head(name, sizeof field - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, head.data(), head.size());
}

uint16_t driverVersionOf(const char* version) {
  unsigned major = 0, minor = 0;
  if (version) std::sscanf(version, "%u.%u", &major, &minor);
  // "1.4.7" gives 0x0104; a null version or an unparsed part counts as 0, and each part keeps its
  // low 8 bits.
  return static_cast<uint16_t>((major & 0xFF) << 8 | (minor & 0xFF));
}

WAVEINCAPS serverSourceCaps(std::string_view description, const char* libraryVersion) {
  WAVEINCAPS caps{};
  caps.dwFormats = allStandardFormats;
  caps.wChannels = 2;
  caps.vDriverVersion = driverVersionOf(libraryVersion);
  copyName(caps.szPname, description);
  return caps;
}

MMRESULT serverRateRefused(uint32_t rate, uint32_t maxRate, std::string_view server, std::string& reason) {
  // A rate equal to maxRate passes, and reason is then left untouched.
  if (rate != 0 && rate <= maxRate) return MMSYSERR_NOERROR;
  reason = std::string(server) + " : " + std::to_string(rate) + " Hz refusés";
  return WAVERR_BADFORMAT;
}
