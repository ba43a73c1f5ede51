// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing area shows its pictures at the screen's pace: however fast pictures are
// drawn, the window ends up showing the last one, and the retained image always holds it.
// This program runs with the screen's own scaling at 2, which the window's zoom
// multiplies.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <random>

#include "app/trazan.h"
#include "platform/widgets/line_raster.h"
#include "platform/widgets/line_repaint.h"
#include "scope/draw.h"
#include "tests/support/app_fixture.h"

namespace {

// Before the application starts, which reads it once.
struct ScreenScaling {
  ScreenScaling() { setenv("QT_SCALE_FACTOR", "2", 1); }
} screenScaling;

constexpr Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};

struct Shown : testing::Test {
  F1 f1;
  DrawingArea& ecran = *f1.ecran;

  void SetUp() override {
    ecran.setScale(800, 800);
    f1.showModeless();
    ASSERT_TRUE(pumpUntil([&] { return f1.isVisible() && f1.windowHandle() && f1.windowHandle()->isExposed(); }));
  }
  // A band across the middle of the screen.
  void picture(Rgb c) {
    ecran.clear();
    for (int y = 380; y < 420; ++y) ecran.line(0, y, 800, y, c);
  }
  // The colour the window shows at the middle of the screen.
  QRgb onScreen() {
    const QPoint mid = ecran.mapTo(&f1, ecran.rect().center());
    const QImage shot = f1.screen()->grabWindow(f1.winId(), mid.x(), mid.y(), 1, 1).toImage();
    return shot.isNull() ? 0 : shot.pixel(0, 0) | 0xff000000;
  }
};

QRgb pixelOf(Rgb c) { return qRgb(c.r, c.g, c.b); }

// Keeps the rectangle of every paint event the area gets while it lives.
struct PaintWatch : QObject {
  QWidget& area;
  std::vector<QRect>& sent;
  PaintWatch(QWidget& a, std::vector<QRect>& s) : area(a), sent(s) { area.installEventFilter(this); }
  ~PaintWatch() override { area.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) sent.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

TEST_F(Shown, TheLastOfPicturesDrawnFasterThanTheScreenRefreshesIsShown) {
  picture(red);
  ASSERT_TRUE(pumpUntil([&] { return onScreen() == pixelOf(red); })) << std::hex << onScreen();
  // Right after a repaint: these wait for the next refresh, and only the last matters.
  picture(blue);
  picture(green);
  EXPECT_EQ(ecran.image().pixel(ecran.image().width() / 2, ecran.image().height() / 2), pixelOf(green));
  EXPECT_TRUE(pumpUntil([&] { return onScreen() == pixelOf(green); })) << std::hex << onScreen();
}

TEST_F(Shown, ZoomAndTheScreensScalingMultiply) {
  ASSERT_DOUBLE_EQ(ecran.devicePixelRatioF(), 2);
  f1.resize(f1.size() * 3 / 2);
  ASSERT_TRUE(pumpUntil([&] { return f1.zoom().factor > 1.49; }));
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  drawScreen(ecran, 0, 0, false, {false, false}, a, b, ca, cb);
  const QImage& image = ecran.image();
  // At the device's own pixels, and lines three of them wide.
  const int inner = ecran.width() - 2 * ecran.borderWidth();
  EXPECT_EQ(image.width(), 2 * inner);
  const int pen = 3, column = 100 * image.width() / 800 - pen / 2;
  for (int x = column; x < column + pen; ++x) EXPECT_EQ(image.pixel(x, image.height() / 3), 0xffffffff) << x;
  EXPECT_NE(image.pixel(column - 1, image.height() / 3), 0xffffffff);
  EXPECT_NE(image.pixel(column + pen, image.height() / 3), 0xffffffff);
}

TEST_F(Shown, EachPictureShownReplacesTheLastExactly) {
  // Pictures with lines everywhere the next one has none, and the other way round; the
  // second one twice, so that a whole picture, traces and all, is one the next begins with.
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  const int b0 = ecran.borderWidth();
  const QPoint at = ecran.mapTo(&f1, QPoint(b0, b0));
  for (int shot = 0; shot < 7; ++shot) {
    SCOPED_TRACE(shot);
    const int n = shot < 2 ? shot : shot - 1;
    for (int k = 0; k < sampleCount; ++k) {
      a[k] = static_cast<int16_t>(((k + n) % 9 - 4) * (40 + 30 * n));
      b[k] = static_cast<int16_t>(n % 2 ? 300 - 40 * n : -a[k]);
    }
    drawScreen(ecran, 0, 0, n == 4, {true, n % 3 != 0}, a, b, ca, cb);
    ecran.repaint();
    const QImage shown = f1.screen()
                             ->grabWindow(f1.winId(), at.x(), at.y(), ecran.width() - 2 * b0, ecran.height() - 2 * b0)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // The screen of this program is lower than the window: what it shows of it.
    ASSERT_GT(shown.height(), ecran.image().height() / 2);
    EXPECT_TRUE(shown == ecran.image().copy(shown.rect()).convertToFormat(QImage::Format_RGB32))
        << "traces of an earlier picture left";
  }
}

TEST_F(Shown, APictureWhoseTracesChangedSendsTheWindowTheirPartOnly) {
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  ca.gain = 1;
  ca.groundFactor = 1;
  std::vector<QRect> sent;
  PaintWatch watch(ecran, sent);
  // A small trace near the top: its band is all that changes once the graticule is kept.
  for (int shot = 0; shot < 4; ++shot) {
    for (int k = 0; k < sampleCount; ++k) a[k] = static_cast<int16_t>(-320 - 10 * ((k + shot) % 4));
    drawScreen(ecran, 0, 0, false, {true, false}, a, b, ca, cb);
    const std::size_t before = sent.size();
    ASSERT_TRUE(pumpUntil([&] { return sent.size() > before; }));
  }
  const int inner = ecran.height() - 2 * ecran.borderWidth();
  EXPECT_LT(sent.back().height(), inner / 4) << "the whole screen went for a trace's band";
  EXPECT_GT(sent.back().width(), ecran.width() / 2);
}

// What the window is sent is what the repaint changed: every device pixel of the new
// picture that differs from the last lies in a paint event's rectangle, edges included
// (the window's own backing store holds the whole picture whatever it is sent, so a
// grab of it would not see a rectangle one pixel short).
TEST_F(Shown, EveryPixelAPictureChangesIsInWhatTheWindowIsSent) {
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  std::vector<QRect> sent;
  PaintWatch watch(ecran, sent);
  const qreal dpr = ecran.devicePixelRatioF();
  const int border = ecran.borderWidth();
  int partial = 0;
  for (int shot = 0; shot < 24; ++shot) {
    SCOPED_TRACE(shot);
    const QImage before = ecran.image().copy();
    for (int k = 0; k < sampleCount; ++k) {
      a[k] = static_cast<int16_t>(((k * 7 + shot * 3) % 11 - 5) * (20 + 9 * (shot % 4)) - 400 + 60 * (shot % 9));
      b[k] = static_cast<int16_t>(shot % 2 ? 250 - 30 * (shot % 7) : -a[k] / 2);
    }
    drawScreen(ecran, 0, 0, shot % 8 == 5, {true, shot % 3 != 0}, a, b, ca, cb);
    const QImage after = ecran.image().copy();
    const std::size_t from = sent.size();
    ASSERT_TRUE(pumpUntil([&] { return sent.size() > from; }));
    pumpFor(30);
    QRegion region;
    for (std::size_t i = from; i < sent.size(); ++i) region += sent[i];
    partial += region.boundingRect().height() < ecran.height() - 2 * border;
    int missed = 0;
    QPoint first;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) {
          const QPoint inArea(border + static_cast<int>(std::floor(x / dpr)), border + static_cast<int>(std::floor(y / dpr)));
          if (!region.contains(inArea) && missed++ == 0) first = QPoint(x, y);
        }
    ASSERT_EQ(missed, 0) << "pixels changed and not sent, the first at (" << first.x() << ", " << first.y()
                         << ") of the picture; sent " << region.boundingRect().x() << "," << region.boundingRect().y()
                         << " " << region.boundingRect().width() << "x" << region.boundingRect().height();
  }
  EXPECT_GT(partial, 8) << "the window was hardly ever sent less than the whole screen";
}

// A box of the picture's device pixels is sent as the area's pixels that hold it: its
// first and last columns and rows included, outward at a fractional scale, inside the
// border.
TEST(AreaOfPicturePixels, TheBoxsEdgesAreSentAtEveryScale) {
  struct Case {
    PixelBox box;
    qreal dpr;
    int border;
    QRect area;
  };
  const Case cases[] = {
      {{10, 20, 30, 25}, 1, 1, QRect(11, 21, 20, 5)},
      {{0, 0, 1, 1}, 1, 1, QRect(1, 1, 1, 1)},          // one pixel
      {{10, 20, 30, 25}, 2, 2, QRect(7, 12, 10, 3)},     // whole pairs
      {{11, 21, 31, 26}, 2, 2, QRect(7, 12, 11, 3)},     // halves of the edge pixels
      {{3, 3, 4, 4}, 1.5, 1, QRect(3, 3, 1, 1)},         // device pixel 3 is area pixel 2
      {{2, 0, 5, 3}, 1.5, 1, QRect(2, 1, 3, 2)},         // 1.33 to 3.33: pixels 1 to 3
      {{5, 5, 5, 9}, 1, 1, QRect()},                     // empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.left << "," << c.box.top << " to " << c.box.right << "," << c.box.bottom
                                    << " at " << c.dpr);
    const QRect got = areaOfPicturePixels(c.box, c.dpr, c.border);
    EXPECT_EQ(got, c.area) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
  }
}

// Lines well inside a surface and lines that run over its edges are set by separate
// code: the same line must set the same pixels either way, cut at the edges only.
TEST(LineRaster, ALineSetsTheSamePixelsInsideASurfaceAndOverItsEdges) {
  constexpr int size = 100;
  std::mt19937 random(11);
  int mismatched = 0;
  for (int n = 0; n < 600 && mismatched < 5; ++n) {
    const int pen = 1 + n % 3;
    const auto coordinate = [&] { return 20 + static_cast<int>(random() % 60); };
    const PictureLine l{coordinate(), coordinate(), coordinate(), coordinate(), Rgb{255, 255, 255},
                        n % 4 == 3 ? LineStyle::dashDot : LineStyle::solid};
    // One logical unit a pixel, so that moving the line moves its pixels.
    std::vector<uint32_t> whole(size * size);
    rasterise({whole.data(), size, size, size}, l, size, size, pen);
    // A window two pixels inside the line's ends: they stay within the edges' margin,
    // so nothing is clipped away, but the pen runs over every edge.
    const int left = std::min(l.x1, l.x2) + 2, top = std::min(l.y1, l.y2) + 2;
    const int width = std::max(std::abs(l.x2 - l.x1) - 4, 1), height = std::max(std::abs(l.y2 - l.y1) - 4, 1);
    std::vector<uint32_t> cut(width * height);
    const PictureLine moved{l.x1 - left, l.y1 - top, l.x2 - left, l.y2 - top, l.colour, l.style};
    rasterise({cut.data(), width, width, height}, moved, width, height, pen);
    bool same = true;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) same = same && cut[y * width + x] == whole[(y + top) * size + x + left];
    if (!same) {
      ++mismatched;
      ADD_FAILURE() << "pen " << pen << ": (" << l.x1 << ", " << l.y1 << ") to (" << l.x2 << ", " << l.y2 << ")";
    }
  }
}

// The window gets only the damage of each repaint; what it shows must still be each
// picture exactly, whatever the traces did.
TEST(LineRepaintDamage, TheDamageAloneBringsTheScreenToEachPicture) {
  constexpr int width = 160, height = 120;
  constexpr Rgb back{0, 0, 0}, grid{255, 255, 255};
  std::mt19937 random(7);
  for (int pen : {1, 3}) {
    SCOPED_TRACE(pen);
    const LineRepaint::Scaling scaling{{width, height, pen}, 800, 800};
    LineRepaint repaint;
    std::vector<uint32_t> surface(width * height), screen(width * height);
    int partial = 0;
    for (int shot = 0; shot < 40; ++shot) {
      SCOPED_TRACE(shot);
      std::vector<PictureLine> lines;
      for (int g = 100; g < 800; g += 100) {
        lines.push_back({g, 0, g, 800, grid, LineStyle::dashDot});
        lines.push_back({0, g, 800, g, grid, LineStyle::dashDot});
      }
      // Traces: none, a band somewhere, or lines across the whole screen (XY).
      const int kind = shot % 5 == 4 ? 0 : shot % 7 == 3 ? 2 : 1;
      const int y0 = static_cast<int>(random() % 700), spread = kind == 2 ? 800 : 60;
      for (int k = 0; kind != 0 && k < 30; ++k) {
        const int x = k * 27, y = kind == 2 ? static_cast<int>(random() % 800) : y0 + static_cast<int>(random() % spread);
        lines.push_back({x, y, x + 27, y + static_cast<int>(random() % 40) - 20, Rgb{0, 0, 255}, LineStyle::solid});
      }
      const std::optional<PixelBox> damage = repaint.damage(scaling, lines);
      const std::optional<PixelBox> changed =
          repaint.paint({surface.data(), width, width, height}, scaling, back, lines, shot > 0);
      EXPECT_EQ(changed, damage) << "the damage foretold is what the repaint changed";
      const PixelBox box = damage.value_or(PixelBox{0, 0, width, height});
      partial += damage && !(box == PixelBox{0, 0, width, height});
      for (int y = box.top; y < box.bottom; ++y)
        std::copy(surface.begin() + y * width + box.left, surface.begin() + y * width + box.right,
                  screen.begin() + y * width + box.left);
      std::vector<uint32_t> expected(width * height);
      rasterise({expected.data(), width, width, height}, LinePicture{800, 800, back, lines}, pen);
      ASSERT_TRUE(screen == expected) << "the screen kept pixels of an earlier picture";
    }
    EXPECT_GT(partial, 20) << "the damage was hardly ever less than the whole screen";
  }
}

}  // namespace
