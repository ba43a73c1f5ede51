// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/channel_tables.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

// Converts text to doubles and back, independent of the locale. boxNumber scans blanks, sign,
// digits and point by hand, then hands only that span to from_chars; plainDecimal writes fixed
// notation with the shortest digits that read back the same.
double boxNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool anyDigit = i > digitsStart;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    anyDigit = anyDigit || i > fraction;
  }
  // Without a digit, as in "-" or ".", the result is 0. Past this test number cannot be empty,
  // which front() requires.
  if (!anyDigit) return 0.0;

  std::string_view number = text.substr(start, i - start);
  const bool negative = number.front() == '-';
  // from_chars refuses a "+", so the sign is cut here and put back at the return.
  if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: huge when the whole part has a non-zero digit, else vanishingly small.
    const std::string_view whole = number.substr(0, number.find('.'));
    value = whole.find_first_not_of('0') != std::string_view::npos ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::string plainDecimal(double value) {
  if (value == 0) return "0";  // no "-0"
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::isnan(value)) return "nan";  // neither negative nor positive
  // Room for 309 whole digits or the over 320 decimals of the smallest doubles.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}
