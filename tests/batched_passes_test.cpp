// SPDX-License-Identifier: GPL-3.0-or-later
// Buffers that finish while the window sleeps until the screen's next picture: each is a
// pass of its own, in order, measuring and drawing exactly what one pass per buffer
// would, and the screen shows the last of them.
#include <QEvent>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <string>

#include "tests/support/app_fixture.h"

namespace {

// Buffer k: a different wave each, so that trigger point, readouts and picture differ.
std::vector<int16_t> buffer(int k) {
  const double period = 17 + 3 * k, amplitude = 6000 + 900 * k;
  return frames([&](int i) { return static_cast<int16_t>(std::lround(amplitude * std::sin(6.2832 * i / period))); },
                [&](int i) { return static_cast<int16_t>(std::lround(-amplitude / 2 * std::cos(6.2832 * i / period))); });
}

// What a pass left: its picture's lines, its measurements and the readouts they give.
struct PassSeen {
  std::vector<PictureLine> lines;
  int16_t triggerA, minA, maxA, minB, maxB;
  int32_t freqA, freqB;
  std::string readouts;
  friend bool operator==(const PassSeen&, const PassSeen&) = default;
};

void PrintTo(const PassSeen& p, std::ostream* os) { *os << p.readouts << " trigger " << p.triggerA; }

PassSeen seen(Trazan& t) {
  F1& f = t.f1;
  f.Timer1->onTick();
  std::string readouts;
  for (Label* l : {f.freqA, f.VmaxA, f.VminA, f.freqB, f.VmaxB, f.VminB}) readouts += l->text().toStdString() + " ";
  return {f.ecran->picture().value_or(LinePicture{}).lines,
          t.channelA.triggerPos,
          t.channelA.minSample,
          t.channelA.maxSample,
          t.channelB.minSample,
          t.channelB.maxSample,
          t.channelA.frequency,
          t.channelB.frequency,
          readouts};
}

// The lines of each picture the drawing area paints.
struct Paints : QObject {
  explicit Paints(DrawingArea& a) : area(a) { area.installEventFilter(this); }
  ~Paints() override { area.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) shown.push_back(area.picture().value_or(LinePicture{}).lines);
    return false;
  }
  DrawingArea& area;
  std::vector<std::vector<PictureLine>> shown;
};

class Batched : public AppFixture {};

TEST_F(Batched, BuffersFinishedBetweenTwoPicturesAreEachAPassInOrderAndOnlyTheLastIsShown) {
  startUp();
  QTest::mouseClick(&t->f1.ABselect(1), Qt::LeftButton);  // both channels
  run();
  ASSERT_TRUE(pumpUntil([&] { return t->f1.windowHandle() && t->f1.windowHandle()->isExposed(); }));
  const int n = t->capture.buffersQueued;
  ASSERT_GE(n, 3);

  // One pass per wake: each buffer finishes just before its pass.
  std::vector<PassSeen> onePerWake;
  for (int k = 0; k < n; ++k) {
    pass(buffer(k));
    onePerWake.push_back(seen(*t));
  }
  ASSERT_NE(onePerWake.front(), onePerWake.back());
  // On the screen before the batch, a picture unlike its last one: the same picture
  // again would rightly send nothing.
  {
    Paints before(*t->f1.ecran);
    pass(buffer(n));
    const std::vector<PictureLine> other = seen(*t).lines;
    ASSERT_NE(other, onePerWake.back().lines);
    ASSERT_TRUE(pumpUntil([&] { return !before.shown.empty() && before.shown.back() == other; }));
  }

  // All of them finished before the first of their passes.
  for (int k = 0; k < n; ++k) ASSERT_TRUE(device->deliver(buffer(k)));
  Paints paints(*t->f1.ecran);
  std::vector<PassSeen> batched;
  for (int k = 0; k < n; ++k) {
    ASSERT_TRUE(nextBufferDone(t->capture)) << "pass " << k << " would wait";
    mainLoopPass(*t);
    batched.push_back(seen(*t));
  }
  EXPECT_EQ(batched, onePerWake);
  EXPECT_TRUE(paints.shown.empty()) << "a picture covered at once by the next went to the screen";

  ASSERT_TRUE(pumpUntil([&] { return !paints.shown.empty(); }));
  EXPECT_EQ(paints.shown.back(), onePerWake.back().lines);
  DrawingArea& ecran = *t->f1.ecran;
  const int b = ecran.borderWidth();
  const QPoint at = ecran.mapTo(&t->f1, QPoint(b, b));
  const QImage onScreen = t->f1.screen()
                              ->grabWindow(t->f1.winId(), at.x(), at.y(), ecran.width() - 2 * b, ecran.height() - 2 * b)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(onScreen.isNull());
  EXPECT_TRUE(onScreen == ecran.image().copy(onScreen.rect()).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
