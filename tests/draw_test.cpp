// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope picture: what drawScreen asks of a surface, and what the main
// window's screen shows for it.
#include <gtest/gtest.h>

#include <QImage>
#include <optional>
#include <ostream>
#include <vector>

#include "app/trazan.h"
#include "scope/draw.h"

namespace {

// Checks the picture in two ways. The Drawing tests pass drawScreen a canvas that records calls as
// Op values and compare the list, in order, with one built by hand from graticule and appendTrace.
// The Screen tests draw into the main window's own drawing area and read back pixels, so scaling,
// pen width, clipping and overdrawing count too. Both fixtures hold the samples and channel
// settings as fields, which a test changes before calling draw.
struct Op {
  enum Kind { clear, penMode, style, line } kind;
  int mode = 0;
  LineStyle lineStyle = LineStyle::solid;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::optional<Rgb> colour;
  // Compares all fields, including those a kind does not use, so the helpers below fill unused
  // fields with the same defaults that a recorded call gets.
  friend bool operator==(const Op&, const Op&) = default;
};

// Lets a failed comparison print readable calls instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Op& op) {
  switch (op.kind) {
    case Op::clear: return o << "clear";
    case Op::penMode: return o << "pen mode " << op.mode;
    case Op::style: return o << (op.lineStyle == LineStyle::dashDot ? "dash-dot" : "solid");
    case Op::line:
      o << "line (" << op.x1 << ", " << op.y1 << ")-(" << op.x2 << ", " << op.y2 << ") ";
      if (!op.colour) return o << "default pen";
      // The conversion to int makes the stream print numbers even where a colour component has a
      // character-sized type.
      return o << "rgb(" << int{op.colour->r} << ", " << int{op.colour->g} << ", " << int{op.colour->b} << ")";
  }
  return o;
}

Op lineOp(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> c) {
  return {Op::line, 0, LineStyle::solid, x1, y1, x2, y2, c};
}
Op clearOp() { return {Op::clear, 0, LineStyle::solid, 0, 0, 0, 0, std::nullopt}; }
Op penModeOp(int mode) { return {Op::penMode, mode, LineStyle::solid, 0, 0, 0, 0, std::nullopt}; }
Op styleOp(LineStyle s) { return {Op::style, 0, s, 0, 0, 0, 0, std::nullopt}; }

// Only appends, so the order of calls is kept and a second picture would follow the first unless
// ops is emptied between them.
struct RecordingCanvas : Canvas {
  std::vector<Op> ops;
  void clear() override { ops.push_back(clearOp()); }
  void setPenMode(int mode) override { ops.push_back(penModeOp(mode)); }
  void setLineStyle(LineStyle s) override { ops.push_back(styleOp(s)); }
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> c) override {
    ops.push_back(lineOp(x1, y1, x2, y2, c));
  }
};

const Rgb whiteRgb{255, 255, 255}, redRgb{255, 0, 0}, blueRgb{0, 0, 255};

// The opening common to all pictures: clear and pen mode, then a style, a horizontal and a
// vertical line for each of 7 positions. That makes 2 + 7 * 3 = 23 calls, so the first trace
// segment has index 23.
std::vector<Op> graticule() {
  std::vector<Op> ops{clearOp(), penModeOp(13)};
  for (int n = 0; n <= 6; ++n) {
    const int32_t p = 100 + 100 * n;
    // The style is set again at each position, because the one dash-dot pair at 400 (n = 3) must
    // not carry over to the lines after it.
    ops.push_back(styleOp(n == 3 ? LineStyle::dashDot : LineStyle::solid));
    ops.push_back(lineOp(0, p, 800, p, whiteRgb));
    ops.push_back(lineOp(p, 0, p, 800, whiteRgb));
  }
  return ops;
}

// The 80 segments of a time trace, written out from the picture's geometry.
void appendTrace(std::vector<Op>& ops, const Samples& d, int start, const ChannelSettings& c, Rgb colour) {
  // Reads 81 samples, from start to start + 80, as neighbouring segments share a point. Larger
  // samples lie lower on the screen, while a positive shiftY moves the trace up.
  for (int i = 0; i < 80; ++i)
    ops.push_back(lineOp(10 * i + c.shiftX, d[start + i] + 400 - c.shiftY, 10 * (i + 1) + c.shiftX,
                         d[start + i + 1] + 400 - c.shiftY, colour));
}

struct Drawing : testing::Test {
  Samples a{}, b{};
  ChannelSettings channelA{}, channelB{};
  RecordingCanvas canvas;
  // The channels get different slopes and shifts with opposite signs, so swapped channels, a wrong
  // start index or a wrong sign changes the expected coordinates.
  void SetUp() override {
    for (int k = 0; k < sampleCount; ++k) {
      a[k] = static_cast<int16_t>(3 * k - 100);
      b[k] = static_cast<int16_t>(50 - 2 * k);
    }
    channelA.shiftX = 30;
    channelA.shiftY = -40;
    channelB.shiftX = -70;
    channelB.shiftY = 25;
  }
  void draw(int16_t startA, int16_t startB, bool xy, ChannelSwitches on) {
    // Empties the recording, not the picture, so that each draw is compared on its own.
    canvas.ops.clear();
    drawScreen(canvas, startA, startB, xy, on, a, b, channelA, channelB);
  }
};

TEST_F(Drawing, NoChannelOnDrawsTheGraticuleAlone) {
  draw(0, 0, false, {false, false});
  EXPECT_EQ(canvas.ops, graticule());
}

TEST_F(Drawing, TimeTracesBlueFirstThenRedEachFromItsOwnStartAndShifts) {
  const struct {
    const char* what;
    ChannelSwitches on;
  } cases[] = {{"both", {true, true}}, {"only A", {true, false}}, {"only B", {false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    draw(20, 45, false, c.on);
    std::vector<Op> expected = graticule();
    // B comes before A, so where the traces cross, red ends up on top.
    if (c.on.b) appendTrace(expected, b, 45, channelB, blueRgb);
    if (c.on.a) appendTrace(expected, a, 20, channelA, redRgb);
    EXPECT_EQ(canvas.ops, expected);
  }
  // Spot checks of the geometry written out above.
  draw(20, 45, false, {true, true});
  // B has shiftX -70 and shiftY 25, so the first segment starts at x = -70 with 400 - 25 = 375
  // added to the sample.
  EXPECT_EQ(canvas.ops[23], lineOp(-70, b[45] + 375, -60, b[46] + 375, blueRgb));
  // The last segment has i = 79: x = 790 + 30 = 820, samples 20 + 79 = 99 and 100, and 400 + 40 =
  // 440 added.
  EXPECT_EQ(canvas.ops.back(), lineOp(820, a[99] + 440, 830, a[100] + 440, redRgb));
}

TEST_F(Drawing, XyPlotsBAgainstAWithTheVerticalShiftsOnly) {
  // The switches are not consulted in XY mode.
  for (ChannelSwitches on : {ChannelSwitches{false, false}, ChannelSwitches{true, true}}) {
    draw(20, 45, true, on);
    std::vector<Op> expected = graticule();
    // One segment fewer than a time trace: 79 segments join the 80 points from start to start +
    // 79. A's shiftY of -40 is added to x, whereas B's 25 is subtracted from y.
    for (int i = 0; i < 79; ++i)
      expected.push_back(lineOp(a[20 + i] + 400 - 40, b[45 + i] + 400 - 25, a[21 + i] + 400 - 40,
                                b[46 + i] + 400 - 25, std::nullopt));
    EXPECT_EQ(canvas.ops, expected);
  }
}

TEST_F(Drawing, ShiftOfOneDivisionRunsPastTheRightEdge) {
  channelA = {};
  channelA.shiftX = 100;
  draw(0, 0, false, {true, false});
  ASSERT_EQ(canvas.ops.size(), 23u + 80u);
  EXPECT_EQ(canvas.ops[23].x1, 100);
  // The last point is at 10 * 80 + 100 = 900, so the trace is handed on whole and cutting it at
  // 800 is left to the surface.
  EXPECT_EQ(canvas.ops.back().x2, 900);
}

// Samples and shifts near the 16-bit limits give sums that only fit a wider type, so arithmetic
// cut back to 16 bits would show up here.
TEST_F(Drawing, ExtremeSamplesAndShiftsDoNotWrap) {
  std::fill(std::begin(a), std::end(a), int16_t{32767});
  std::fill(std::begin(b), std::end(b), int16_t{-32767});
  channelA.shiftX = 32767;
  channelA.shiftY = -32768;
  channelB.shiftX = -32768;
  channelB.shiftY = 32767;

  draw(0, 0, false, {true, true});
  ASSERT_EQ(canvas.ops.size(), 23u + 160u);
  EXPECT_EQ(canvas.ops[23], lineOp(-32768, -65134, -32758, -65134, blueRgb));
  // x = 790 + 32767 = 33557 and y = 32767 + 400 + 32768 = 65935.
  EXPECT_EQ(canvas.ops.back(), lineOp(33557, 65935, 33567, 65935, redRgb));

  // XY adds A's shiftY, so the largest x needs the positive extreme: 32767 + 400 + 32767 = 65934.
  channelA.shiftY = 32767;
  draw(0, 0, true, {true, true});
  ASSERT_EQ(canvas.ops.size(), 23u + 79u);
  EXPECT_EQ(canvas.ops.back(), lineOp(65934, -65134, 65934, -65134, std::nullopt));
  std::fill(std::begin(a), std::end(a), int16_t{-32767});
  channelA.shiftY = -32768;
  draw(0, 0, true, {true, true});
  // The opposite extreme: -32767 + 400 - 32768 = -65135.
  EXPECT_EQ(canvas.ops.back().x1, -65135);
}

// ---- the main window's screen ---------------------------------------------------------

constexpr QRgb cyanPixel = 0xff00c0c0, whitePixel = 0xffffffff, redPixel = 0xffff0000, bluePixel = 0xff0000ff,
               blackPixel = 0xff000000;

struct Screen : testing::Test {
  F1 f1;
  // Bound to f1's own widget, so f1 has to be declared before it.
  DrawingArea& ecran = *f1.ecran;
  Samples a{}, b{};
  ChannelSettings channelA{}, channelB{};
  // A picture of side x side pixels inside the border.
  void resizePicture(int side) { ecran.resize(side + 2, side + 2); }
  void SetUp() override {
    resizePicture(800);
    // Drawing coordinates run over 800 units whatever the pixel size: in a picture 400 pixels
    // wide, the line at 100 falls on pixel 50.
    ecran.setScale(800, 800);
  }
  QImage draw(bool xy, ChannelSwitches on) {
    drawScreen(ecran, 0, 0, xy, on, a, b, channelA, channelB);
    return ecran.image();
  }
};

// Every pixel is grid or background: solid lines white, the centre lines dash-dot.
void expectGraticuleOnly(const QImage& image) {
  const int side = image.width();
  // Gives the number of the grid line at a pixel, 1 to 7, or 0 for none. The centre line is 4
  // here, though it is n = 3 in graticule, which counts from 0.
  const auto gridAt = [side](int px) {
    for (int n = 1; n <= 7; ++n)
      if (px == n * 100 * side / 800) return n;
    return 0;
  };
  int dashWhite = 0, dashBack = 0, wrong = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int gx = gridAt(x), gy = gridAt(y);
      const QRgb p = image.pixel(x, y);
      // Solid lines are tested first, because where one crosses a centre line the pixel must be
      // white even if the dash pattern has a gap there.
      if ((gx && gx != 4) || (gy && gy != 4)) {
        wrong += p != whitePixel;
      } else if (gx == 4 || gy == 4) {
        (p == whitePixel ? dashWhite : dashBack)++;
        wrong += p != whitePixel && p != cyanPixel;
      } else {
        wrong += p != cyanPixel;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // A dash-dot line is mostly drawn, with gaps.
  EXPECT_GT(dashWhite, dashBack);
  // Keeps a centre line drawn solid, or with hardly any gaps, from passing.
  EXPECT_GT(dashBack, side / 10);
}

TEST_F(Screen, WhiteGraticuleOnTheScreenColourAtEverySize) {
  // The second round also shows that the picture follows a resize of the widget.
  for (int side : {800, 400}) {
    SCOPED_TRACE(side);
    resizePicture(side);
    const QImage image = draw(false, {false, false});
    ASSERT_EQ(image.size(), QSize(side, side));
    expectGraticuleOnly(image);
  }
}

TEST_F(Screen, RedIsDrawnOverBlueAndEachPictureReplacesTheLast) {
  // Both flat at y = 250; channel A starts half the screen to the right.
  std::fill(std::begin(a), std::end(a), int16_t{-150});
  std::fill(std::begin(b), std::end(b), int16_t{-150});
  channelA.shiftX = 400;
  const QImage image = draw(false, {true, true});
  for (int x = 0; x < 800; ++x) {
    SCOPED_TRACE(x);
    // The pixels from 399 to 401 are left unchecked, as the exact end of the red line there is not
    // what matters.
    if (x <= 398) {
      EXPECT_EQ(image.pixel(x, 250), bluePixel);
    }
    if (x >= 402) {
      EXPECT_EQ(image.pixel(x, 250), redPixel);
    }
    // The rows next to the trace must hold neither colour, which pins the pen to one pixel at this
    // size.
    for (int y : {249, 251}) {
      EXPECT_NE(image.pixel(x, y), redPixel);
      EXPECT_NE(image.pixel(x, y), bluePixel);
    }
  }
  // Drawing with both channels off must leave nothing of the two traces just shown.
  expectGraticuleOnly(draw(false, {false, false}));
}

TEST_F(Screen, LinesFarOutsideAreClippedNotWrapped) {
  // Channel A lies 65000 units below the screen; channel B swings between both extremes, so
  // each of its segments crosses the whole screen almost vertically half-way along.
  std::fill(std::begin(a), std::end(a), int16_t{32767});
  channelA.shiftY = -32768;
  for (int k = 0; k < sampleCount; ++k) b[k] = k % 2 ? 32767 : -32767;
  const QImage image = draw(false, {true, true});
  for (int i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    for (int y : {0, 400, 799}) {
      int blue = 0;
      // A segment runs from 10 * i to 10 * i + 10 and is on the screen only near 10 * i + 5; the
      // margin of three pixels each way allows for rounding.
      for (int x = 10 * i + 2; x <= 10 * i + 8; ++x) blue += image.pixel(x, y) == bluePixel;
      EXPECT_GE(blue, 1) << "row " << y;
    }
  }
  int red = 0;
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 800; ++x) red += image.pixel(x, y) == redPixel;
  // A's trace is at y = 32767 + 400 + 32768 = 65935, so a red pixel would mean that the coordinate
  // had wrapped back into the picture.
  EXPECT_EQ(red, 0);

  // XY far off the screen leaves the graticule alone.
  std::fill(std::begin(b), std::end(b), int16_t{-32767});
  channelA.shiftY = 32767;
  channelB.shiftY = 32767;
  expectGraticuleOnly(draw(true, {true, true}));
}

TEST_F(Screen, XyTraceUsesTheDefaultPenColour) {
  // With B and the shifts at zero, y stays at 400 and x = 4 * k - 200 + 400, from 200 at k = 0 to
  // 516 at k = 79.
  for (int k = 0; k < sampleCount; ++k) a[k] = static_cast<int16_t>(4 * k - 200);
  const QImage image = draw(true, {true, true});
  // Points from x = 200 to 516 on the centre line.
  for (int x = 201; x <= 515; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(image.pixel(x, 400), blackPixel);
  }
  // One step beyond each end, 520 and 196, must stay free of the trace; 520 would be the point for
  // k = 80, which XY does not plot.
  EXPECT_NE(image.pixel(520, 400), blackPixel);
  EXPECT_NE(image.pixel(196, 400), blackPixel);
}

}  // namespace
