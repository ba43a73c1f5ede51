// SPDX-License-Identifier: GPL-3.0-or-later
// Passes of the signal path on arbitrary samples and settings: measurement and scaling,
// then drawing on a canvas that records every line. The samples live in two heap blocks
// of exactly 200 values, so any index outside them is caught; every coordinate drawn is
// compared with its value computed in 64 bits, so nothing may overflow or wrap.
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/channel_tables.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/offscreen_app.h"
#include "platform/widgets/drawing_area.h"
#include "scope/draw.h"
#include "scope/measure.h"
#include "scope/scale.h"

namespace {

struct Line {
  int64_t x1, y1, x2, y2;
  std::optional<Rgb> colour;
  bool operator==(const Line&) const = default;
};

class RecordingCanvas final : public Canvas {
 public:
  std::vector<Line> lines;
  Canvas* also = nullptr;  // a real surface to draw on as well

  void clear() override {
    lines.clear();
    if (also) also->clear();
  }
  void setPenMode(int mode) override {
    if (mode != penModeCopy) fail("pen mode is not copy");
    if (also) also->setPenMode(mode);
  }
  void setLineStyle(LineStyle style) override {
    if (also) also->setLineStyle(style);
  }
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> colour) override {
    lines.push_back({x1, y1, x2, y2, colour});
    if (also) also->line(x1, y1, x2, y2, colour);
  }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "drawing: %s\n", what);
    std::abort();
  }
};

[[noreturn]] void fail(const char* what, int k = -1, long long got = 0, long long want = 0) {
  std::fprintf(stderr, "signal path: %s (index %d: %lld, expected %lld)\n", what, k, got, want);
  std::abort();
}

DrawingArea* screen = nullptr;

// ownStart: the start index is the channel's own (with both on, B's frequency comes from
// its own crossings but it is shown from A's start).
void checkMeasured(const int16_t* raw, const ChannelSettings& c, bool ownStart) {
  if (c.triggerPos < 0 || c.triggerPos > 97) fail("start index outside 0 to 97", c.triggerPos);
  if (c.minSample > c.maxSample) fail("minimum above maximum", 0, c.minSample, c.maxSample);
  if (std::find(raw, raw + 200, c.minSample) == raw + 200) fail("minimum is no sample", 0, c.minSample);
  if (std::find(raw, raw + 200, c.maxSample) == raw + 200) fail("maximum is no sample", 0, c.maxSample);
  if (c.frequency < 0 || c.frequency > 16667) fail("frequency outside 0 to 16667 Hz", 0, c.frequency);
  if (ownStart && c.triggerPos == 0 && c.frequency != 0) fail("a frequency without a trigger point", 0, c.frequency);
}

// The window from start was scaled from raw, sample by sample (the value of one sample
// is scaledSample's, which the unit tests pin down), and nothing else changed.
void checkScaled(const int16_t* raw, const int16_t* now, int start, const ChannelSettings& c) {
  for (int k = 0; k < 200; ++k) {
    const bool inWindow = k >= start && k <= start + 80;
    const int64_t want = inWindow ? scaledSample(raw[k], c.gain, c.groundFactor) : raw[k];
    if (now[k] != want) fail(inWindow ? "scaled sample" : "sample outside the window changed", k, now[k], want);
    if (inWindow && now[k] == -32768) fail("scaled beyond -32767", k, now[k]);
  }
}

void expectTrace(std::vector<Line>& want, const int16_t* d, int64_t start, const ChannelSettings& c, Rgb colour) {
  for (int64_t i = 0; i < 80; ++i)
    want.push_back({10 * i + c.shiftX, d[start + i] + 400 - int64_t{c.shiftY}, 10 * (i + 1) + c.shiftX,
                    d[start + i + 1] + 400 - int64_t{c.shiftY}, colour});
}

std::vector<Line> expectedPicture(bool xy, ChannelSwitches on, const int16_t* a, const int16_t* b,
                                  const ChannelSettings& ca, const ChannelSettings& cb) {
  std::vector<Line> want;
  for (int64_t n = 0; n <= 6; ++n) {
    const int64_t p = 100 + 100 * n;
    want.push_back({0, p, 800, p, gridColour});
    want.push_back({p, 0, p, 800, gridColour});
  }
  if (!xy) {
    if (on.b) expectTrace(want, b, cb.triggerPos, cb, traceColourB);
    if (on.a) expectTrace(want, a, ca.triggerPos, ca, traceColourA);
    return want;
  }
  for (int64_t i = 0; i < 79; ++i) {
    const int64_t ka = ca.triggerPos + i, kb = cb.triggerPos + i;
    want.push_back({a[ka] + 400 + int64_t{ca.shiftY}, b[kb] + 400 - int64_t{cb.shiftY},
                    a[ka + 1] + 400 + int64_t{ca.shiftY}, b[kb + 1] + 400 - int64_t{cb.shiftY}, std::nullopt});
  }
  return want;
}

void readSettings(FuzzInput& in, ChannelSettings& c) {
  c.triggerLevel = in.i16();
  c.gain = in.f32();
  c.groundFactor = in.i16();
  c.shiftX = in.i16();
  c.shiftY = in.i16();
  const TimeBaseRow& row = timeBaseTable[in.byte() % timeBaseTable.size()];
  c.timePerDiv = row.timePerDiv;
  c.sampleRate = row.sampleRate;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startOffscreenApplication();
  // The screen's size and scale as the main window gives them.
  screen = new DrawingArea(nullptr, "ecran", {0, 0, 3537, 3590}, {0, 192, 192}, {0, 0, 0});
  screen->setScale(800, 800);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // Exactly 200 samples each, in blocks of their own: one past the end is outside.
  const std::unique_ptr<int16_t[]> blockA(new int16_t[200]), blockB(new int16_t[200]);
  Samples& samplesA = *reinterpret_cast<Samples*>(blockA.get());
  Samples& samplesB = *reinterpret_cast<Samples*>(blockB.get());
  std::fill_n(samplesA, 200, 0);
  std::fill_n(samplesB, 200, 0);
  ChannelSettings channelA{}, channelB{};
  setChannelDefaults(channelA);
  setChannelDefaults(channelB);
  RecordingCanvas canvas;

  // Passes as the main loop runs them; settings and switches change between passes, and
  // a switched-off channel keeps whatever its array and record held.
  do {
    const uint8_t flags = in.byte();
    const ChannelSwitches on{(flags & 1) != 0, (flags & 2) != 0};
    const bool xy = (flags & 4) != 0;
    canvas.also = (flags & 8) ? screen : nullptr;
    if (flags & 16) readSettings(in, channelA);
    if (flags & 32) readSettings(in, channelB);
    // The capture step refills only the switched-on channels.
    for (int i = 0; i < 200; ++i) {
      const int16_t left = in.i16(), right = in.i16();
      if (on.a) samplesA[i] = left;
      if (on.b) samplesB[i] = right;
    }

    int16_t rawA[200], rawB[200];
    std::copy_n(samplesA, 200, rawA);
    std::copy_n(samplesB, 200, rawB);
    processSamples(on, samplesA, samplesB, channelA, channelB);
    if (on.a) checkMeasured(rawA, channelA, true);
    if (on.b) checkMeasured(rawB, channelB, !on.a);
    if (on.a && on.b && channelB.triggerPos != channelA.triggerPos) fail("channel B not shown from A's start");
    if (on.a) checkScaled(rawA, samplesA, channelA.triggerPos, channelA);
    if (on.b) checkScaled(rawB, samplesB, channelB.triggerPos, channelB);
    if (!on.a) checkScaled(rawA, samplesA, -1000, channelA);
    if (!on.b) checkScaled(rawB, samplesB, -1000, channelB);

    drawScreen(canvas, channelA.triggerPos, channelB.triggerPos, xy, on, samplesA, samplesB, channelA, channelB);
    const std::vector<Line> want = expectedPicture(xy, on, samplesA, samplesB, channelA, channelB);
    if (canvas.lines.size() != want.size()) fail("number of lines", 0, static_cast<long long>(canvas.lines.size()), static_cast<long long>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i)
      if (!(canvas.lines[i] == want[i])) fail("line drawn", static_cast<int>(i), canvas.lines[i].y1, want[i].y1);
    if (canvas.also) screen->image();  // the real surface finishes its picture
  } while (!in.empty());
  return 0;
}
