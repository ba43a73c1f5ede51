// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the number of an adjustment box, writing numbers back into one, and the
// tables that turn options into channel settings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "app/channel_tables.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text.substr(0, 40) + "\"");
    EXPECT_EQ(boxNumber(c.text), c.number);
  }
}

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
    EXPECT_EQ(plainDecimal(c.value), c.text);
  }
}

// Whatever is written into a box reads back as the same number, even at the extremes.
TEST(PlainDecimal, ReadsBackAsTheSameNumber) {
  const double values[] = {1e300,  -1e300, DBL_MAX, -DBL_MAX, DBL_MIN,  5e-324, -5e-324,
                           1e-300, 2.5e-310, 1.0 / 3, -2.0 / 3, 9007199254740993.0, 0.015625};
  for (double v : values) {
    SCOPED_TRACE(v);
    const std::string text = plainDecimal(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(text.front() == '-', v < 0) << text;
    EXPECT_EQ(boxNumber(text), v) << text;
  }
}

TEST(PlainDecimal, NonFiniteValuesCarryNoStraySign) {
  EXPECT_EQ(plainDecimal(inf), "inf");
  EXPECT_EQ(plainDecimal(-inf), "-inf");
  EXPECT_EQ(plainDecimal(std::nan("")), "nan");
  EXPECT_EQ(plainDecimal(-std::nan("")), "nan");
}

TEST(ValueTables, TimeBases) {
  const struct {
    const char* caption;
    float timePerDiv;
    int32_t sampleRate;
  } expected[] = {
      {"0.2ms", 0.0002f, 44100}, {"0.5ms", 0.0005f, 20000}, {"1  ms", 0.001f, 10000},
      {"2 ms", 0.002f, 5000},    {"5 ms", 0.005f, 2000},    {"10 ms", 0.01f, 1000},
      {"20 ms", 0.02f, 500},     {"50 ms", 0.05f, 200},     {"100ms", 0.1f, 100},
  };
  ASSERT_EQ(timeBaseTable.size(), std::size(expected));
  for (std::size_t k = 0; k < timeBaseTable.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_STREQ(timeBaseTable[k].caption, expected[k].caption);
    EXPECT_EQ(timeBaseTable[k].timePerDiv, expected[k].timePerDiv);
    EXPECT_EQ(timeBaseTable[k].sampleRate, expected[k].sampleRate);
    // Ten sample periods per division on every row but the fastest, which keeps its caption's value.
    if (k > 0) {
      EXPECT_NEAR(timeBaseTable[k].sampleRate * double{timeBaseTable[k].timePerDiv}, 10.0, 1e-5);
    }
  }
}

TEST(ValueTables, VoltsTriggerLevelsAndAdjustmentBoxes) {
  ASSERT_EQ(voltsTable.size(), 3u);
  EXPECT_STREQ(voltsTable[0].caption, "0.5v/Div");
  EXPECT_STREQ(voltsTable[1].caption, "1v/Div");
  EXPECT_STREQ(voltsTable[2].caption, "2v/Div");
  EXPECT_EQ(voltsTable[0].voltsPerDiv, 0.5f);
  EXPECT_EQ(voltsTable[1].voltsPerDiv, 1.0f);
  EXPECT_EQ(voltsTable[2].voltsPerDiv, 2.0f);

  ASSERT_EQ(triggerTable.size(), 4u);
  EXPECT_STREQ(triggerTable[0].caption, " Off");
  EXPECT_STREQ(triggerTable[1].caption, " 2 Div");
  EXPECT_STREQ(triggerTable[2].caption, " 0 Div");
  EXPECT_STREQ(triggerTable[3].caption, "-2 Div");
  EXPECT_EQ(triggerTable[0].triggerLevel, 0);
  EXPECT_EQ(triggerTable[1].triggerLevel, 16000);
  EXPECT_EQ(triggerTable[2].triggerLevel, 1) << "0 would switch triggering off";
  EXPECT_EQ(triggerTable[3].triggerLevel, -16000);

  ASSERT_EQ(adjustmentTable.size(), 3u);
  EXPECT_STREQ(adjustmentTable[0].legend, "Ech");
  EXPECT_STREQ(adjustmentTable[1].legend, "Dx");
  EXPECT_STREQ(adjustmentTable[2].legend, "Dy");
  EXPECT_STREQ(adjustmentTable[0].startText, "100%");
  EXPECT_STREQ(adjustmentTable[1].startText, "0");
  EXPECT_STREQ(adjustmentTable[2].startText, "0");
  EXPECT_EQ(adjustmentTable[0].field, Adjusted::gain);
  EXPECT_EQ(adjustmentTable[1].field, Adjusted::shiftX);
  EXPECT_EQ(adjustmentTable[2].field, Adjusted::shiftY);
  // The start text of the gain box is the default gain of 1.0.
  EXPECT_EQ(boxNumber(adjustmentTable[0].startText) / 100, 1.0);
}

}  // namespace
