// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Per-channel settings and the last measurement. The widths are those the drawing and
// measurement arithmetic rely on (shifts are added to 16-bit coordinates, and so on).
struct ChannelSettings {
  float timePerDiv = 0;       // seconds per division
  int32_t sampleRate = 0;     // samples per second the device records at
  int16_t triggerLevel = 0;   // raw sample units; 0 switches triggering off
  float gain = 0;             // 1.0 is "100" in the gain box
  int16_t shiftX = 0;         // drawing units, positive to the right
  int16_t shiftY = 0;         // drawing units, positive upward
  int16_t minSample = 0;      // lowest raw sample of the last measured period
  int16_t maxSample = 0;      // highest raw sample of the last measured period
  int32_t frequency = 0;      // hertz; 0 when none was measured
  int16_t groundFactor = 0;   // 1 shows the samples, 0 grounds the channel
  int16_t triggerPos = 0;     // first displayed sample; 0 when no trigger point
  float voltsPerDiv = 0;      // 0.5, 1 or 2
  float dragX = 0;            // where the last drag on the screen began
  float dragY = 0;
};

// The start settings: time base "1  ms" at 10000 samples per second, trigger " 0 Div", "2v/Div", gain 100 %, no shifts.
inline void setChannelDefaults(ChannelSettings& c) {
  c.timePerDiv = 0.001f;
  c.sampleRate = 10000;
  c.triggerLevel = 1;
  c.gain = 1.0f;
  c.shiftX = 0;
  c.shiftY = 0;
  c.groundFactor = 1;
  c.voltsPerDiv = 2.0f;
}

inline constexpr int sampleCount = 200;

// Which channels are switched on (the "A on/off" and "B on/off" boxes).
struct ChannelSwitches {
  bool a = false;
  bool b = false;
};

using Samples = int16_t[sampleCount];
