// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/box_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {
// Turns a box's text into a double and back, independent of the locale. leadingNumber only locates
// the sign, digits and mark; boxNumber converts that span and halfTyped compares it with the whole
// text, so both agree on what a number is. plainDecimal is the way back to text.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isMark(char c) { return c == '.' || c == ','; }
}  // namespace

NumberSpan leadingNumber(std::string_view text) {
  NumberSpan n;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  n.start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    n.sign = true;
    ++i;
  }
  const std::size_t whole = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  n.anyDigit = i > whole;
  if (i < text.size() && isMark(text[i])) {
    n.mark = i++;
    const std::size_t fraction = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // ".5" and "5." both count as numbers; a lone "." does not.
    n.anyDigit = n.anyDigit || i > fraction;
  }
  n.end = i;
  return n;
}

double boxNumber(std::string_view text) {
  const NumberSpan span = leadingNumber(text);
  if (!span.anyDigit) return 0.0;

  const bool negative = span.sign && text[span.start] == '-';
  const std::size_t digits = span.start + (span.sign ? 1 : 0);
  std::string number(text.substr(digits, span.end - digits));
  // from_chars knows only the point and refuses a "+", so it gets a copy without the sign. For
  // "-2,5" digits is 1 and mark is 2, so number[1] becomes the point.
  if (span.mark != std::string_view::npos) number[span.mark - digits] = '.';
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: huge when the whole part has a non-zero digit, else vanishingly small.
    const std::string_view whole = std::string_view(number).substr(0, number.find('.'));
    value = whole.find_first_not_of('0') != std::string_view::npos ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::string plainDecimal(double value) {
  if (value == 0) return "0";  // no "-0"
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::isnan(value)) return "nan";  // neither negative nor positive
  // Fixed notation can need 309 whole digits or over 320 decimals, so the buffer is this long.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

bool halfTyped(std::string_view text) {
  const NumberSpan n = leadingNumber(text);
  // Text after the number, as in "2.x", means it is not half-typed.
  if (n.end != text.size()) return false;
  if (n.mark == std::string_view::npos) {
    if (n.start == text.size()) return true;  // nothing typed yet
    const std::string_view digits = text.substr(n.start + (n.sign ? 1 : 0));
    // "-" and "-00" are half-typed, "-5" and a plain "0" are not.
    return n.sign && digits.find_first_not_of('0') == std::string_view::npos;
  }
  return n.mark + 1 == n.end || text.back() == '0';
}
