// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/handlers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "app/box_number.h"
#include "app/channel_tables.h"
#include "capture/capture_engine.h"

void channelOnOffClick(Trazan& t, int index, VbBool value) {
  F1& f = t.f1;
  (index == 0 ? f.voiecadrea : f.voiecadreb)->setEnabled(value != 0);
  const bool a = f.ABselect(0).value() != 0;
  const bool b = f.ABselect(1).value() != 0;
  if (a && b) {
    // Channel B follows channel A's time base and trigger.
    f.TempscadreB->setEnabled(false);
    f.TrigCadreB->setEnabled(false);
    for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k) f.ms(channelBIndex(k)).setEnabled(false);
    for (int k = 0; k < static_cast<int>(triggerTable.size()); ++k) f.trigA(channelBIndex(k)).setEnabled(false);
  } else if (b && !a) {
    const uint32_t formats = t.capture.waveInCaps.dwFormats;
    f.TempscadreB->setEnabled(true);
    f.TrigCadreB->setEnabled(true);
    const bool lowRates = t.capture.captureParams.lowRatesAvailable != 0;
    for (int k = 0; k < static_cast<int>(timeBaseTable.size()); ++k) {
      const TimeBaseRow& row = timeBaseTable[static_cast<std::size_t>(k)];
      const bool offered = rateOffered(row, formats, lowRates);
      // A slow rate the device refused is left as the start-up check set it.
      if (offered || row.needs != RateNeeds::lowRates) f.ms(channelBIndex(k)).setEnabled(offered);
    }
    for (int k = 0; k < static_cast<int>(triggerTable.size()); ++k) f.trigA(channelBIndex(k)).setEnabled(true);
  }
}

void xyClick(Trazan& t, VbBool value) {
  F1& f = t.f1;
  // Ticking from here runs the on/off handler exactly as a user's click would.
  f.ABselect(0).setValue(vbTrue);
  f.ABselect(1).setValue(vbTrue);
  f.ABselect(1).setEnabled(value == 0);
  f.ABselect(0).setEnabled(value == 0);
}

void timeBaseClick(Trazan& t, int index) {
  const TimeBaseRow& row = timeBaseTable[rowOf(index)];
  for (ChannelSettings* c : {&t.channelA, &t.channelB}) {
    c->timePerDiv = row.timePerDiv;
    c->sampleRate = row.sampleRate;
  }
  CaptureParams& p = t.capture.captureParams;
  p.sampleRate = row.sampleRate;
  // The close waits, pumping events, so another choice may run inside it; the rate is
  // read only after the close, so the last choice wins.
  closeCapture(t.capture);
  openCapture(t.capture, p.sampleRate, p.channelCount);
}

void voltsPerDivClick(Trazan& t, int index) { channelOf(t, index).voltsPerDiv = voltsTable[rowOf(index)].voltsPerDiv; }

void triggerLevelClick(Trazan& t, int index) {
  channelOf(t, index).triggerLevel = triggerTable[rowOf(index)].triggerLevel;
}

void groundClick(Trazan& t, int index, VbBool value) {
  (index == 0 ? t.channelA : t.channelB).groundFactor = value ? 0 : 1;
}

namespace {

struct Clamped {
  double number;
  bool changed;
};

// The box's number limited to what its field can hold.
Clamped clampedNumber(Adjusted field, double n) {
  if (field == Adjusted::gain) {
    if (std::fabs(n / 100) <= FLT_MAX) return {n, false};
    return {std::copysign(static_cast<double>(FLT_MAX), n) * 100, true};
  }
  const double whole = std::nearbyint(n);
  if (whole > 32767) return {32767, true};
  if (whole < -32768) return {-32768, true};
  return {n, false};
}

Adjusted fieldOf(int index) { return adjustmentTable[rowOf(index)].field; }

double numberOf(Trazan& t, int index) {
  return clampedNumber(fieldOf(index), boxNumber(t.f1.reglage(index).textUtf8())).number;
}

// n + delta written with as many decimals as n has, so that "2.3" steps to "1.3" rather
// than to the binary neighbour 1.2999999999999998.
std::string stepped(double n, int delta) {
  const std::string now = plainDecimal(n);
  const std::size_t point = now.find('.');
  const double next = n + delta;
  if (point == std::string::npos || !std::isfinite(next)) return plainDecimal(next);
  const int decimals = static_cast<int>(now.size() - point - 1);
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, next, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return plainDecimal(next);
  return plainDecimal(boxNumber(std::string_view(buf, static_cast<std::size_t>(end - buf))));
}

}  // namespace

void applyBox(Trazan& t, int index) {
  TextBox& box = t.f1.reglage(index);
  const Clamped c = clampedNumber(fieldOf(index), boxNumber(box.textUtf8()));
  if (c.changed) box.setTextUtf8(plainDecimal(c.number));
  ChannelSettings& ch = channelOf(t, index);
  switch (fieldOf(index)) {
    case Adjusted::gain: ch.gain = static_cast<float>(c.number / 100); break;
    case Adjusted::shiftX: ch.shiftX = static_cast<int16_t>(std::nearbyint(c.number)); break;
    case Adjusted::shiftY: ch.shiftY = static_cast<int16_t>(std::nearbyint(c.number)); break;
  }
}

void rewriteBox(Trazan& t, int index) { t.f1.reglage(index).setTextUtf8(plainDecimal(numberOf(t, index))); }

void adjustmentKeyDown(Trazan& t, int index, int16_t keyCode) {
  TextBox& box = t.f1.reglage(index);
  if (keyCode == vk::up) box.setTextUtf8(stepped(numberOf(t, index), 1));
  if (keyCode == vk::down) box.setTextUtf8(stepped(numberOf(t, index), -1));
  applyBox(t, index);
  if (!halfTyped(box.textUtf8())) rewriteBox(t, index);
}

void adjustmentKeyPress(Trazan& t, int index, int16_t keyAscii) {
  if (keyAscii == vk::enter) {
    applyBox(t, index);
    rewriteBox(t, index);
  }
}

void dragStart(Trazan& t, int16_t button, float x, float y) {
  ChannelSettings* c = button == 1 ? &t.channelA : button == 2 ? &t.channelB : nullptr;
  if (!c) return;
  c->dragX = x;
  c->dragY = y;
}

void dragEnd(Trazan& t, int16_t button, float x, float y) {
  if (button != 1 && button != 2) return;
  ChannelSettings& c = button == 1 ? t.channelA : t.channelB;
  const int dx = button == 1 ? 1 : 11, dy = dx + 1;
  // The new numbers are made whole by rounding half to even, like the shifts themselves.
  t.f1.reglage(dx).setTextUtf8(plainDecimal(std::nearbyint(double{x} - c.dragX + numberOf(t, dx))));
  t.f1.reglage(dy).setTextUtf8(plainDecimal(std::nearbyint(double{c.dragY} - y + numberOf(t, dy))));
  applyBox(t, dx);
  applyBox(t, dy);
}
