// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mapping from the main window's options and adjustment boxes to channel settings.
// Indices are channel A's; channel B's controls are the same indices plus 10.
#include <array>
#include <cstdint>

#include "platform/wavein/wave_types.h"

// What a time base's rate needs of the device before its option is offered.
enum class RateNeeds {
  nothing,
  format,    // the dwFormats bit of the row
  lowRates,  // the start-up trial opening at 100 samples per second worked
};

struct TimeBaseRow {
  const char* caption;
  float timePerDiv;    // seconds per division, as the caption names it
  int32_t sampleRate;  // samples per second per channel
  RateNeeds needs;
  uint32_t format;  // with RateNeeds::format, the dwFormats bit
};

inline constexpr std::array<TimeBaseRow, 9> timeBaseTable{{
    {"0.2ms", 0.0002f, 44100, RateNeeds::format, WAVE_FORMAT_4S16},
    {"0.5ms", 0.0005f, 20000, RateNeeds::format, WAVE_FORMAT_2S16},
    {"1  ms", 0.001f, 10000, RateNeeds::format, WAVE_FORMAT_1S16},
    {"2 ms", 0.002f, 5000, RateNeeds::nothing, 0},
    {"5 ms", 0.005f, 2000, RateNeeds::lowRates, 0},
    {"10 ms", 0.01f, 1000, RateNeeds::lowRates, 0},
    {"20 ms", 0.02f, 500, RateNeeds::lowRates, 0},
    {"50 ms", 0.05f, 200, RateNeeds::lowRates, 0},
    {"100ms", 0.1f, 100, RateNeeds::lowRates, 0},
}};

// Whether a device with these dwFormats, which did or did not accept 100 samples per
// second at start-up, records at the row's rate.
constexpr bool rateOffered(const TimeBaseRow& row, uint32_t formats, bool lowRates) {
  switch (row.needs) {
    case RateNeeds::format: return (formats & row.format) != 0;
    case RateNeeds::lowRates: return lowRates;
    case RateNeeds::nothing: break;
  }
  return true;
}

struct VoltsRow {
  const char* caption;
  float voltsPerDiv;
};

inline constexpr std::array<VoltsRow, 3> voltsTable{{
    {"0.5v/Div", 0.5f},
    {"1v/Div", 1.0f},
    {"2v/Div", 2.0f},
}};

struct TriggerRow {
  const char* caption;
  int16_t triggerLevel;  // 0 is "off", so the centre line uses 1
};

inline constexpr std::array<TriggerRow, 4> triggerTable{{
    {" Off", 0},
    {" 2 Div", 16000},
    {" 0 Div", 1},
    {"-2 Div", -16000},
}};

enum class Adjusted { gain, shiftX, shiftY };

struct AdjustmentRow {
  const char* legend;
  const char* startText;
  Adjusted field;
};

inline constexpr std::array<AdjustmentRow, 3> adjustmentTable{{
    {"Ech", "100%", Adjusted::gain},
    {"Dx", "0", Adjusted::shiftX},
    {"Dy", "0", Adjusted::shiftY},
}};

// The row of a control index, for channel A's index k and channel B's k + 10.
constexpr int rowOf(int index) { return index % 10; }
// Channel B's control of channel A's row.
constexpr int channelBIndex(int row) { return row + 10; }
// Whether a control index is one of channel B's.
constexpr bool isChannelB(int index) { return index >= channelBIndex(0); }
