// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/caps_fields.h"

#include <cstdio>
#include <cstring>

#include "platform/wavein/utf8.h"

void copyName(char (&field)[32], std::string_view name) {
  const std::string_view head = utf8Head(name, sizeof field - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, head.data(), head.size());
}

uint16_t driverVersionOf(const char* version) {
  unsigned major = 0, minor = 0;
  if (version) std::sscanf(version, "%u.%u", &major, &minor);
  return static_cast<uint16_t>((major & 0xFF) << 8 | (minor & 0xFF));
}
