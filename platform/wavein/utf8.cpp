// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/utf8.h"

namespace {
bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

}  // namespace

std::string_view utf8Head(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  // text[n] is the first byte left out; if it continues a character, the cut moves back to that
  // character's start. "aé" is 61 C3 A9: size 2 finds A9, steps back to C3 and keeps "a".
  std::size_t n = size;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string utf8Prefix(std::string_view text, std::size_t size, std::string_view mark) {
  if (text.size() <= size) return std::string(text);
  // A mark wider than the whole field is dropped, and the text alone fills it.
  if (mark.size() > size) return std::string(utf8Head(text, size));
  return std::string(utf8Head(text, size - mark.size())) + std::string(mark);
}

std::string utf8Displayable(std::string_view raw) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // Lead bytes C0, C1 and F5 to FF never occur in UTF-8; like stray continuation bytes they keep
    // length 0.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      // The narrower second-byte ranges shut out overlong forms (E0, F0), surrogates (ED) and
      // values above U+10FFFF (F4).
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (n < length && i + n < raw.size() &&
           continuation(static_cast<unsigned char>(raw[i + n]), n == 1 ? low : 0x80, n == 1 ? high : 0xBF))
      ++n;
    if (n == length) {
      out.append(raw.substr(i, length));
    } else if (i + n == raw.size()) {
      break;
    } else {
      out += replacement;
    }
    // Only the bytes that matched are skipped, so the offending one is read afresh: E2 82 41 gives
    // one U+FFFD, then "A".
    i += n;
  }
  return out;
}

