// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The number an adjustment box holds: read from its text, written back in plain form,
// and told apart when it is caught half-typed. A comma reads as the decimal point, so
// that "2,5" typed on a French keyboard is 2.5 whatever the locale.
#include <cstddef>
#include <string>
#include <string_view>

// Where the leading number of a text lies: leading blanks skipped, then an optional
// sign, digits, and at most one decimal mark ('.' or ',') with digits after it.
struct NumberSpan {
  std::size_t start = 0;                         // the sign or the first digit or mark
  std::size_t end = 0;                           // one past the number's last character
  std::size_t mark = std::string_view::npos;     // the decimal mark, npos when none
  bool sign = false;
  bool anyDigit = false;
};

NumberSpan leadingNumber(std::string_view text);

// The leading number; 0 when the text does not begin with one.
double boxNumber(std::string_view text);

// A number in plain decimal form: no exponent, a minus sign only for negative values,
// no decimal point for whole numbers, and the shortest digits that read back the same.
std::string plainDecimal(double value);

// A number caught half-typed: nothing yet but blanks, a sign with at most zeros after it,
// or a number that ends in its decimal mark or in a zero after the mark. Its plain form
// would drop what was just typed or is about to be ("2." would lose the point before the
// 5 of "2.5", "-" would become 0, and an emptied box would read "0" before the "-" of
// "-100" arrives).
bool halfTyped(std::string_view text);
