// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user finds it: controls, states, geometry, events, run/stop
// and closing.
#include <QApplication>
#include <QTest>
#include <cmath>

#include "app/handlers.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/screen_size.h"
#include "tests/support/app_fixture.h"

namespace {

class Window : public AppFixture {};

struct Expected {
  const char* name;
  const char* caption;  // the text a user sees and a screen reader reads
  bool enabled;
  int value;  // -1: not a check or option; else 0 / 1
};

QWidget* find(Trazan& t, const char* name) {
  if (t.f1.objectName() == name) return &t.f1;
  return t.f1.findChild<QWidget*>(QString::fromUtf8(name));
}

TEST_F(Window, ControlsAtCreationBeforeTheDeviceCheck) {
  t = std::make_unique<Trazan>();
  const Expected table[] = {
      {"onoff", "ON", false, -1},       {"Info", "Info", true, -1},
      {"ms(0)", "0.2ms", false, 0},     {"ms(1)", "0.5ms", false, 0},
      {"ms(2)", "1  ms", true, 1},      {"ms(8)", "100ms", true, 0},
      {"ms(10)", "0.2ms", false, 0},    {"ms(11)", "0.5ms", false, 0},
      {"ms(12)", "1  ms", true, 1},     {"ms(18)", "100ms", true, 0},
      {"trigA(0)", " Off", true, 0},    {"trigA(2)", " 0 Div", true, 1},
      {"trigA(12)", " 0 Div", true, 1}, {"trigA(13)", "-2 Div", true, 0},
      {"ddp(0)", "0.5v/Div", true, 0},  {"ddp(2)", "2v/Div", true, 1},
      {"ddp(12)", "2v/Div", true, 1},   {"ABselect(0)", "A on/off", true, 1},
      {"ABselect(1)", "B on/off", true, 0}, {"xy", "Y/X", true, 0},
      {"terre(0)", "Terre", true, 0},   {"terre(1)", "Terre", true, 0},
      {"reglage(0)", "Ech", true, -1},  {"reglage(1)", "Dx", true, -1},
      {"reglage(2)", "Dy", true, -1},   {"reglage(12)", "Dy", true, -1},
      {"voiecadrea", "Voie A", true, -1}, {"voiecadreb", "Voie B", true, -1},
      {"TempscadreB", "Temps", true, -1}, {"TrigCadreB", "Trigger ", true, -1},
      {"Frame3D2", "DDP", true, -1},    {"Frame3D3", "Reg", true, -1},
      {"Frame3D4", "caract.", true, -1}, {"trazanview", "Trazan view", true, -1},
      {"freqA", "F=", true, -1},        {"VmaxB", "VM=", true, -1},
      {"VminA", "Vm=", true, -1},       {"Label1(10)", "Ech", true, -1},
      {"Label1(2)", "Dy", true, -1},    {"ecran", "Ecran", true, -1},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    QWidget* w = find(*t, e.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->accessibleName().toStdString(), e.caption);
    EXPECT_EQ(ownEnabled(w), e.enabled);
    if (e.value >= 0) {
      EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->isChecked(), e.value == 1);
    }
  }
  EXPECT_EQ(t->f1.reglage(0).text(), "100%");
  EXPECT_EQ(t->f1.reglage(11).text(), "0");
  EXPECT_EQ(t->f1.windowTitle(), "Trazan");
  EXPECT_FALSE(t->f1.isVisible());
  EXPECT_TRUE(t->f1.Timer1->isActive());
  EXPECT_EQ(t->f1.Timer1->interval(), 500);
}

TEST_F(Window, OnOffAndXyBoxesBelongToTheWindowAboveThePanels) {
  t = std::make_unique<Trazan>();
  for (QWidget* w : {static_cast<QWidget*>(t->f1.xy), static_cast<QWidget*>(&t->f1.ABselect(0)),
                     static_cast<QWidget*>(&t->f1.ABselect(1))}) {
    EXPECT_EQ(w->parentWidget(), &t->f1);
    // Stacked above the panels they overlap: later siblings are drawn on top.
    const auto siblings = t->f1.children();
    EXPECT_GT(siblings.indexOf(w), siblings.indexOf(t->f1.voiecadreb));
  }
}

TEST_F(Window, EveryFrameIsItsOwnExclusiveGroup) {
  startUp();
  feed(frames([](int) { return 0; }, [](int) { return 0; }));
  QTest::mouseClick(&t->f1.ms(4), Qt::LeftButton);
  EXPECT_TRUE(t->f1.ms(4).isChecked());
  EXPECT_FALSE(t->f1.ms(2).isChecked());
  EXPECT_TRUE(t->f1.ms(12).isChecked()) << "channel B's time base is a group of its own";
  QTest::mouseClick(&t->f1.trigA(1), Qt::LeftButton);
  EXPECT_TRUE(t->f1.trigA(1).isChecked());
  EXPECT_TRUE(t->f1.ddp(2).isChecked()) << "the volts frame is a group of its own";
  EXPECT_TRUE(t->f1.trigA(12).isChecked());
}

TEST_F(Window, DisabledPanelIgnoresClicksAndKeysWhileFootBoxesStillWork) {
  startUp();
  QTest::mouseClick(&t->f1.ABselect(0), Qt::LeftButton);  // channel A off
  ASSERT_FALSE(t->f1.voiecadrea->isEnabled());
  QTest::mouseClick(&t->f1.ms(5), Qt::LeftButton);
  EXPECT_FALSE(t->f1.ms(5).isChecked());
  QTest::mouseClick(&t->f1.terre(0), Qt::LeftButton);
  EXPECT_FALSE(t->f1.terre(0).isChecked());
  QTest::keyClick(&t->f1.reglage(1), Qt::Key_Up);
  EXPECT_EQ(t->f1.reglage(1).text(), "0");
  EXPECT_EQ(t->channelA.shiftX, 0);

  QTest::mouseClick(&t->f1.ABselect(0), Qt::LeftButton);
  EXPECT_TRUE(t->f1.voiecadrea->isEnabled());
  QTest::mouseClick(t->f1.xy, Qt::LeftButton);
  EXPECT_TRUE(t->f1.xy->isChecked());
}

TEST_F(Window, ProductNameOpensTheAboutBoxOnDoubleClickOnly) {
  startUp();
  int opened = 0;
  t->f1.trazanview->onDblClick = [&] { ++opened; };
  QTest::mouseClick(t->f1.trazanview, Qt::LeftButton);
  EXPECT_EQ(opened, 0);
  QTest::mouseDClick(t->f1.trazanview, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
}

TEST_F(Window, ScreenReportsLogicalPositionsWhateverItsPixelSize) {
  startUp();
  DrawingArea* e = t->f1.ecran;
  for (int side : {236, 500}) {
    e->resize(side, side);
    float x = -1, y = -1;
    int16_t button = 0;
    e->onMouseDown = [&](int16_t b, int16_t, float px, float py) {
      button = b;
      x = px;
      y = py;
    };
    QTest::mousePress(e, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
    EXPECT_EQ(button, 1);
    EXPECT_FLOAT_EQ(x, 400);
    EXPECT_FLOAT_EQ(y, 400);
    QTest::mousePress(e, Qt::RightButton, {}, QPoint(side / 4, 0));
    EXPECT_EQ(button, 2);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 0);
  }
}

TEST_F(Window, TimerRewritesTheLabelsWhileStopped) {
  startUp();
  ASSERT_FALSE(t->running);
  t->channelA.maxSample = 16384;
  t->channelA.voltsPerDiv = 1;
  EXPECT_TRUE(pumpUntil([&] { return t->f1.VmaxA->text() == "VM= 2.0v"; }, 2000));
  EXPECT_EQ(t->f1.VminB->text(), "Vm= 0.0v");
}

TEST_F(Window, RunStopCaptionNamesTheNextAction) {
  startUp();
  EXPECT_EQ(t->f1.onoff->text(), "ON");
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);
  EXPECT_EQ(t->f1.onoff->text(), "OFF");
  EXPECT_EQ(t->running, -1);
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);
  EXPECT_EQ(t->f1.onoff->text(), "ON");
  EXPECT_EQ(t->running, 0);
}

TEST_F(Window, StartUpSizesCentresAndPlacesTheScreen) {
  startUp();
  F1& f = t->f1;
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.outerWidth(), 8124);
  EXPECT_EQ(f.outerHeight(), 5000);
  EXPECT_DOUBLE_EQ(f.outerLeft(), (screenWidthTwips() - 8124) / 2);
  EXPECT_DOUBLE_EQ(f.outerTop(), (screenHeightTwips() - 5000) / 2);
  EXPECT_EQ(f.scaleWidth(), 181);
  EXPECT_EQ(f.scaleHeight(), 97);
  const TwipRect r = f.scaleToTwips(2, 2, 80, 80);
  EXPECT_EQ(f.ecran->geometry().left(), twipsToPixels(r.left));
  EXPECT_EQ(f.ecran->geometry().top(), twipsToPixels(r.top));
  EXPECT_NEAR(f.ecran->width(), twipsToPixels(r.width), 1);
  EXPECT_NEAR(f.ecran->height(), twipsToPixels(r.height), 1);
  EXPECT_EQ(f.ecran->scaleWidth(), 800);
  EXPECT_EQ(f.ecran->scaleHeight(), 800);
  // Every control of the foot row lies inside the client area.
  for (QWidget* w : {static_cast<QWidget*>(f.onoff), static_cast<QWidget*>(f.Info),
                     static_cast<QWidget*>(f.trazanview)})
    EXPECT_LE(w->geometry().bottom(), f.height());
}

TEST_F(Window, ClosingTheWindowEndsTheProgramWithStatusZero) {
  EXPECT_EXIT(
      {
        startUp();
        feed(frames([](int) { return 0; }, [](int) { return 0; }));
        pumpUntil([&] { return (t->capture.waveHeader.dwFlags & WHDR_DONE) != 0; });
        t->f1.close();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Window, ClosingWhileRunningEndsTheProgramWithStatusZero) {
  EXPECT_EXIT(
      {
        startUp();
        run();
        // A buffer is in the device's hands; it completes while the close waits.
        QTimer::singleShot(50, [this] { device->deliver(frames([](int) { return 0; }, [](int) { return 0; })); });
        t->f1.close();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
