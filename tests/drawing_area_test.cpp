// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing area shows its pictures at the screen's pace: however fast pictures are
// drawn, the window ends up showing the last one, and the retained image always holds it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "app/trazan.h"
#include "tests/support/app_fixture.h"

namespace {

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

TEST_F(Shown, TheLastOfPicturesDrawnFasterThanTheScreenRefreshesIsShown) {
  picture(red);
  ASSERT_TRUE(pumpUntil([&] { return onScreen() == pixelOf(red); })) << std::hex << onScreen();
  // Right after a repaint: these wait for the next refresh, and only the last matters.
  picture(blue);
  picture(green);
  EXPECT_EQ(ecran.image().pixel(ecran.image().width() / 2, ecran.image().height() / 2), pixelOf(green));
  EXPECT_TRUE(pumpUntil([&] { return onScreen() == pixelOf(green); })) << std::hex << onScreen();
}

}  // namespace
