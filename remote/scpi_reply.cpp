// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpi_reply.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace scpi {

std::string quoted(std::string_view text) {
  std::string s = "\"";
  for (char c : text) s += c == '"' ? std::string("\"\"") : std::string(1, c);
  return s + "\"";
}

namespace {
// The shortest digits that read back as value: plainly written where that stays short
// (0.0002 rather than 2e-04), with an exponent beyond.
template <class Number>
std::string shortest(Number value) {
  // SCPI's own words for what no digits can say.
  if (std::isnan(value)) return "9.91e+37";
  if (std::isinf(value)) return value > 0 ? "9.9e+37" : "-9.9e+37";
  if (value == 0) return "0";  // never "-0"
  const Number magnitude = std::fabs(value);
  const bool plain = magnitude >= Number(1e-5) && magnitude < Number(1e15);
  char buf[128];
  const auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                               : std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("9.91e+37");
}
}  // namespace

std::string number(double value) { return shortest(value); }
std::string number(float value) { return shortest(value); }

std::string definiteBlock(std::string_view bytes) {
  const std::string length = std::to_string(bytes.size());
  return "#" + std::to_string(length.size()) + length + std::string(bytes);
}

}  // namespace scpi
