// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that turn options into channel settings.
#include <gtest/gtest.h>

#include "app/box_number.h"
#include "app/channel_tables.h"

namespace {

// Rows are matched by index, so their order is checked along with their values. Only the three
// fastest rows that need a format name one, the standard 16-bit stereo format at or just above
// their rate: 20000 goes with the 22.05 kHz one, 10000 with the 11.025 kHz one. The other rows
// hold 0.
TEST(ValueTables, TimeBases) {
  const struct {
    const char* caption;
    float timePerDiv;
    int32_t sampleRate;
    RateNeeds needs;
    uint32_t format;
  } expected[] = {
      {"0.2ms", 0.0002f, 44100, RateNeeds::format, WAVE_FORMAT_4S16},
      {"0.5ms", 0.0005f, 20000, RateNeeds::format, WAVE_FORMAT_2S16},
      {"1  ms", 0.001f, 10000, RateNeeds::format, WAVE_FORMAT_1S16},
      {"2 ms", 0.002f, 5000, RateNeeds::nothing, 0},
      {"5 ms", 0.005f, 2000, RateNeeds::lowRates, 0},
      {"10 ms", 0.01f, 1000, RateNeeds::lowRates, 0},
      {"20 ms", 0.02f, 500, RateNeeds::lowRates, 0},
      {"50 ms", 0.05f, 200, RateNeeds::lowRates, 0},
      {"100ms", 0.1f, 100, RateNeeds::lowRates, 0},
  };
  // Must stop the test on a mismatch: the loop runs to the table's size, and a longer table would
  // read past the end of expected.
  ASSERT_EQ(timeBaseTable.size(), std::size(expected));
  for (std::size_t k = 0; k < timeBaseTable.size(); ++k) {
    SCOPED_TRACE(k);
    // Compares characters, so the uneven spacing inside captions such as "1  ms" counts.
    EXPECT_STREQ(timeBaseTable[k].caption, expected[k].caption);
    EXPECT_EQ(timeBaseTable[k].timePerDiv, expected[k].timePerDiv);
    EXPECT_EQ(timeBaseTable[k].sampleRate, expected[k].sampleRate);
    EXPECT_EQ(timeBaseTable[k].needs, expected[k].needs);
    EXPECT_EQ(timeBaseTable[k].format, expected[k].format);
    // Ten sample periods per division on every row but the fastest, which keeps its caption's value.
    if (k > 0) {
      // For 0.5 ms, 20000 × 0.0005 gives 10, while the fastest row gives 44100 × 0.0002 = 8.82.
      // The tolerance absorbs the rounding of timePerDiv, a float widened to double.
      EXPECT_NEAR(timeBaseTable[k].sampleRate * double{timeBaseTable[k].timePerDiv}, 10.0, 1e-5);
    }
  }
}

TEST(ValueTables, VoltsTriggerLevelsAndAdjustmentBoxes) {
  // The size checks here are assertions so that a short table ends the test before it is indexed.
  ASSERT_EQ(voltsTable.size(), 3u);
  EXPECT_STREQ(voltsTable[0].caption, "0.5v/Div");
  EXPECT_STREQ(voltsTable[1].caption, "1v/Div");
  EXPECT_STREQ(voltsTable[2].caption, "2v/Div");
  EXPECT_EQ(voltsTable[0].voltsPerDiv, 0.5f);
  EXPECT_EQ(voltsTable[1].voltsPerDiv, 1.0f);
  EXPECT_EQ(voltsTable[2].voltsPerDiv, 2.0f);

  ASSERT_EQ(triggerTable.size(), 4u);
  // The leading blank is part of the caption, in the column where "-2 Div" has its minus sign.
  EXPECT_STREQ(triggerTable[0].caption, " Off");
  EXPECT_STREQ(triggerTable[1].caption, " 2 Div");
  EXPECT_STREQ(triggerTable[2].caption, " 0 Div");
  EXPECT_STREQ(triggerTable[3].caption, "-2 Div");
  EXPECT_EQ(triggerTable[0].triggerLevel, 0);
  // Two divisions are 16000, so one division is 8000 units; the "-2 Div" row mirrors this value.
  EXPECT_EQ(triggerTable[1].triggerLevel, 16000);
  EXPECT_EQ(triggerTable[2].triggerLevel, 1) << "0 would switch triggering off";
  EXPECT_EQ(triggerTable[3].triggerLevel, -16000);

  ASSERT_EQ(adjustmentTable.size(), 3u);
  EXPECT_STREQ(adjustmentTable[0].legend, "Ech");
  EXPECT_STREQ(adjustmentTable[1].legend, "Dx");
  EXPECT_STREQ(adjustmentTable[2].legend, "Dy");
  // The percent sign is harmless to boxNumber, which stops there and returns 100.
  EXPECT_STREQ(adjustmentTable[0].startText, "100%");
  EXPECT_STREQ(adjustmentTable[1].startText, "0");
  EXPECT_STREQ(adjustmentTable[2].startText, "0");
  // Ties each legend to the setting its box changes, so swapping two rows or two fields fails
  // here.
  EXPECT_EQ(adjustmentTable[0].field, Adjusted::gain);
  EXPECT_EQ(adjustmentTable[1].field, Adjusted::shiftX);
  EXPECT_EQ(adjustmentTable[2].field, Adjusted::shiftY);
  // The start text of the gain box is the default gain of 1.0.
  EXPECT_EQ(boxNumber(adjustmentTable[0].startText) / 100, 1.0);
}

}  // namespace
