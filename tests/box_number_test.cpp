// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the number of an adjustment box, writing numbers back into one, and telling a
// number caught half-typed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "app/box_number.h"

namespace {

// Expected value wherever a text or a number lies beyond the range of a double.
constexpr double inf = std::numeric_limits<double>::infinity();

// Reading skips spaces and tabs, then takes one optional sign, digits and at most one decimal
// mark, and ignores the rest. So "1.2.3" stops at its second point and gives 1.2, and "0x10" stops
// at the x and gives 0. A newline is not skipped, which makes "\n5" read as 0.
TEST(BoxNumber, ReadsTheLeadingDecimalNumber) {
  const struct {
    std::string text;
    double number;
  } cases[] = {
      {"100%", 100},
      {"50%", 50},
      {"0", 0},
      {"-3", -3},
      {"+7", 7},
      {"2.5", 2.5},
      {"3.5", 3.5},
      {".5", 0.5},
      {"5.", 5},
      {"-.25x", -0.25},
      {"00012", 12},
      {"  \t 42 ", 42},
      {"1.2.3", 1.2},
      {"1e5", 1},  // no exponent
      {"12 34", 12},
      {"0x10", 0},
      // Nothing that begins a number: 0.
      {"", 0},
      {"abc", 0},
      {"%100", 0},
      {".", 0},
      {"-", 0},
      {"+-1", 0},
      {"- 3", 0},
      {"\n5", 0},
      {"..5", 0},
      // Digits far beyond a double are still a number, not an error.
      {std::string(400, '9'), inf},
      {"-" + std::string(400, '9') + ".5", -inf},
      {"2" + std::string(308, '0'), inf},
      {"1" + std::string(308, '0'), 1e308},
      {"0." + std::string(400, '0') + "7", 0},
      {"-0." + std::string(400, '0') + "7", 0},
      {std::string(500, '0') + "1.5", 1.5},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      // A comma is the decimal point a French keyboard types.
      {"2,5", 2.5},
      {"150,7%", 150.7},
      {"-,25", -0.25},
      {"2,", 2},
      {",", 0},
      {"1,2,3", 1.2},
      {"1,2.3", 1.2},
      {"1.2,3", 1.2},
      {"1" + std::string(400, '0') + ",5", inf},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that the rows with hundreds of digits keep a failure message
    // readable.
    SCOPED_TRACE("text \"" + c.text.substr(0, 40) + "\"");
    // The comparison is exact, so the long expansion of 0.1 must round to the very same double. It
    // can't tell -0.0 from 0, so the sign of the tiny negative row goes unchecked.
    EXPECT_EQ(boxNumber(c.text), c.number);
  }
}

// Fractions get just the digits needed to read back: 0.1 stays "0.1", while 0.1 + 0.2 needs
// seventeen. Large whole numbers are written out exactly, as the last row shows.
TEST(PlainDecimal, WritesPlainDigitsWithoutExponentOrNegativeZero) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {-3, "-3"},
      {32767, "32767"},
      {-32768, "-32768"},
      {0.5, "0.5"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {-1e-7, "-0.0000001"},
      {static_cast<double>(FLT_MAX) * 100, "34028234663852885981170418348451692544000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared as text because -0.0 == 0 would hide a stray minus sign.
    EXPECT_EQ(plainDecimal(c.value), c.text);
  }
}

// Whatever is written into a box reads back as the same number, even at the extremes.
TEST(PlainDecimal, ReadsBackAsTheSameNumber) {
  // The extremes include subnormals such as 5e-324, the smallest positive double. 9007199254740993
  // is 2^53 + 1, which no double holds, so the literal is already 9007199254740992 before it is
  // written.
  const double values[] = {1e300,  -1e300, DBL_MAX, -DBL_MAX, DBL_MIN,  5e-324, -5e-324,
                           1e-300, 2.5e-310, 1.0 / 3, -2.0 / 3, 9007199254740993.0, 0.015625};
  for (double v : values) {
    SCOPED_TRACE(v);
    const std::string text = plainDecimal(v);
    // An exponent would break the round trip: boxNumber stops at the e, so "1e300" would come back
    // as 1.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(text.front() == '-', v < 0) << text;
    EXPECT_EQ(boxNumber(text), v) << text;
  }
}

TEST(PlainDecimal, NonFiniteValuesCarryNoStraySign) {
  EXPECT_EQ(plainDecimal(inf), "inf");
  EXPECT_EQ(plainDecimal(-inf), "-inf");
  // NaN equals nothing, itself included, so only its text can be checked; a set sign bit must not
  // show.
  EXPECT_EQ(plainDecimal(std::nan("")), "nan");
  EXPECT_EQ(plainDecimal(-std::nan("")), "nan");
}

// A lone decimal mark at the end counts, as does a zero after a mark, since "2.50" may go on to
// "2.501". A signed zero counts too, because "-0" may become "-0.5", yet plain "0" and "20" are
// finished. A second mark or a trailing blank makes the answer false.
TEST(HalfTyped, OnlyATrailingMarkOrZeroABareSignOrNothingYet) {
  const struct {
    const char* text;
    bool half;
  } cases[] = {
      {"2.", true},   {"2,", true},   {".", true},     {",", true},      {"-", true},
      {"-0", true},   {"+00", true},  {"-.", true},    {"-,", true},     {"2.50", true},
      {"2,0", true},  {" 3,", true},  {"2", false},    {"2.5", false},   {"2,5", false},
      {"-3", false},  {"", true},     {"100%", false}, {"2.,", false},   {"1.2.", false},
      {" \t", true}, {"+", true},    {"- ", false},   {"x", false},
      {"20", false},  {"2. ", false}, {"0", false},    {"--", false},    {"2,5,", false},
  };
  for (const auto& c : cases) EXPECT_EQ(halfTyped(c.text), c.half) << '"' << c.text << '"';
}

}  // namespace
