// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user finds it: controls, states, geometry, events, run/stop
// and closing.
#include <QAccessible>
#include <QApplication>
#include <QPixmapCache>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <map>

#include "app/handlers.h"
#include "platform/widgets/zoom.h"
#include "scope/draw.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/screen_size.h"
#include "tests/support/app_fixture.h"

namespace {

class Window : public AppFixture {
 protected:
  // Starts up with TRAZAN_ZOOM set to value; what the program said on standard error.
  std::string startUpZoomed(const char* value) {
    setenv("TRAZAN_ZOOM", value, 1);
    testing::internal::CaptureStderr();
    startUp();
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("TRAZAN_ZOOM");
    return said;
  }
};

struct Expected {
  const char* name;
  const char* caption;  // the text a user sees and a screen reader reads
  // Compared with ownEnabled(), the control's own setting, rather than with Qt's isEnabled(),
  // which also turns false when a parent is disabled.
  bool enabled;
  int value;  // -1: not a check or option; else 0 / 1
};

// findChild() looks only at descendants, so the form itself has to be compared first. The result
// is null when no widget has the name, and the caller must check for that.
QWidget* find(Trazan& t, const char* name) {
  if (t.f1.objectName() == name) return &t.f1;
  return t.f1.findChild<QWidget*>(QString::fromUtf8(name));
}

TEST_F(Window, ControlsAtCreationBeforeTheDeviceCheck) {
  t = std::make_unique<Trazan>(WaveInLayer::current());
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
  t = std::make_unique<Trazan>(WaveInLayer::current());
  for (QWidget* w : {static_cast<QWidget*>(t->f1.xy), static_cast<QWidget*>(&t->f1.ABselect(0)),
                     static_cast<QWidget*>(&t->f1.ABselect(1))}) {
    EXPECT_EQ(w->parentWidget(), &t->f1);
    // Stacked above the panels they overlap: later siblings are drawn on top.
    const auto siblings = t->f1.children();
    EXPECT_GT(siblings.indexOf(w), siblings.indexOf(t->f1.voiecadreb));
  }
}

// Each click must move the choice inside one frame only. At creation ms(2), ms(12), ddp(2) and
// trigA(12) are checked; after clicking ms(4) and trigA(1), only ms(2) among the options examined
// here may have lost its mark.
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

// Switching channel A off disables the panel voiecadrea, and Qt passes that state on to the
// controls inside it. ABselect and xy are children of the window instead, so they still take
// clicks, and ABselect(0) can bring the panel back.
TEST_F(Window, DisabledPanelIgnoresClicksAndKeysWhileFootBoxesStillWork) {
  startUp();
  QTest::mouseClick(&t->f1.ABselect(0), Qt::LeftButton);  // channel A off
  ASSERT_FALSE(t->f1.voiecadrea->isEnabled());
  QTest::mouseClick(&t->f1.ms(5), Qt::LeftButton);
  EXPECT_FALSE(t->f1.ms(5).isChecked());
  QTest::mouseClick(&t->f1.terre(0), Qt::LeftButton);
  EXPECT_FALSE(t->f1.terre(0).isChecked());
  // Both the text and channelA.shiftX are checked, so a key that changed the setting without
  // updating the display, or the reverse, is noticed too.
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
  // The counter replaces the handler that was installed, so a double click here only adds one to
  // opened.
  t->f1.trazanview->onDblClick = [&] { ++opened; };
  QTest::mouseClick(t->f1.trazanview, Qt::LeftButton);
  EXPECT_EQ(opened, 0);
  QTest::mouseDClick(t->f1.trazanview, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
}

TEST_F(Window, ScreenReportsLogicalPositionsWhateverItsPixelSize) {
  startUp();
  DrawingArea* e = t->f1.ecran;
  // Both sizes divide by 4, which keeps the expected positions exact. With 236 pixels the middle
  // is 118 * 800 / 236 = 400 and the quarter 59 * 800 / 236 = 200; with 500 pixels, 250 and 125
  // give the same two values.
  for (int side : {236, 500}) {
    e->resize(side, side);
    float x = -1, y = -1;
    int16_t button = 0;
    // The handler only records what it is given, and the expectations follow once the press has
    // been delivered. Left arrives as button 1 and right as button 2.
    e->onMouseDown = [&](int16_t b, int16_t, float px, float py) {
      button = b;
      x = px;
      y = py;
    };
    QTest::mousePress(e, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
    QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
    EXPECT_EQ(button, 1);
    EXPECT_FLOAT_EQ(x, 400);
    EXPECT_FLOAT_EQ(y, 400);
    QTest::mousePress(e, Qt::RightButton, {}, QPoint(side / 4, 0));
    QTest::mouseRelease(e, Qt::RightButton, {}, QPoint(side / 4, 0));
    EXPECT_EQ(button, 2);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 0);
  }
}

TEST_F(Window, TimerRewritesTheLabelsWhileStopped) {
  startUp();
  ASSERT_FALSE(t->running);
  // The fields are written directly, with no click or key, so the new text has to come from the
  // timer. At 1 volt per division a maximum of 16384 must read 2.0 volts. The 2000 ms limit leaves
  // room for several 500 ms ticks.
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
  // The running state is -1, not 1, so code that compares running with 1 would take a running
  // scope for a stopped one. Testing it against zero works for both.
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
  // The screen sits at (2, 2) and is 80 by 80 in the form's own 181 by 97 units. Left and top must
  // match exactly after conversion to pixels, while width and height may be one pixel off through
  // rounding.
  const TwipRect r = f.scaleToTwips(2, 2, 80, 80);
  EXPECT_EQ(f.ecran->geometry().left(), twipsToPixels(r.left));
  EXPECT_EQ(f.ecran->geometry().top(), twipsToPixels(r.top));
  EXPECT_NEAR(f.ecran->width(), twipsToPixels(r.width), 1);
  EXPECT_NEAR(f.ecran->height(), twipsToPixels(r.height), 1);
  // Drawing on the screen uses a fixed 800 by 800 scale, independent of the pixel size checked
  // just above.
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
        pumpUntil([&] { return nextBufferDone(t->capture); });
        t->f1.close();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Window, ClosingWhileRunningEndsTheProgramWithStatusZero) {
  // The timer is armed before close() because nothing after close() is meant to run. The delivery
  // can only happen if close() keeps handling events while it waits for the buffer.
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

// ---- the window's size as a zoom ----------------------------------------------------------

QSize designedClient(const Form& f) {
  // Serves as the zoom 1 reference in the tests below, even when the window has already been
  // enlarged.
  return {twipsToPixels(f.clientWidthTwips()), twipsToPixels(f.clientHeightTwips())};
}

// Every control of the window, by name, in the window's pixels.
std::map<QString, QRect> placesOf(const Form& f) {
  std::map<QString, QRect> places;
  // mapTo() adds up the offsets of all containers, so controls inside panels are comparable with
  // those directly in the window. Unnamed widgets are left out because they would all share one
  // key and overwrite each other.
  for (const QWidget* w : f.findChildren<QWidget*>())
    if (!w->objectName().isEmpty()) places[w->objectName()] = QRect(w->mapTo(&f, QPoint(0, 0)), w->size());
  return places;
}

// Zoom 1 is the designed size; the non-integer factor shows rounding drift, if any.
constexpr double zooms[] = {1, 2, 1.7};

class Zoom : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    startUp();
    // The tests send mouse events to the native window and read its pixels, so it must exist and
    // be exposed first. A fatal failure in SetUp() makes GoogleTest skip the test body.
    ASSERT_TRUE(pumpUntil([&] { return t->f1.windowHandle() && t->f1.windowHandle()->isExposed(); }));
  }
  // Resizes the window to s times its design, plus extra pixels across to centre in.
  void zoomTo(double s, int extraWidth = 0) {
    const QSize d = designedClient(t->f1);
    // The extra pixels go to the width alone, so the height still determines the factor. pumpFor()
    // then lets the resize take effect before the caller measures anything.
    t->f1.resize(static_cast<int>(std::lround(d.width() * s)) + extraWidth,
                 static_cast<int>(std::lround(d.height() * s)));
    pumpFor(20);
  }
  // Presses, moves and releases as the windowing system delivers them to the window,
  // between two pixels of the screen.
  void drag(Qt::MouseButton button, QPoint from, QPoint to) {
    // Sending to the QWindow rather than to the widget lets Qt find the target itself, as it does
    // for a real mouse. from and to are in the screen's pixels and are mapped to the window's for
    // that reason.
    QWindow* win = t->f1.windowHandle();
    const DrawingArea* e = t->f1.ecran;
    QTest::mousePress(win, button, {}, e->mapTo(&t->f1, from));
    QTest::mouseMove(win, e->mapTo(&t->f1, to));
    QTest::mouseRelease(win, button, {}, e->mapTo(&t->f1, to));
  }
};

TEST_F(Zoom, ControlsAndFontsScaleByOneFactorCentredInTheWindow) {
  F1& f = t->f1;
  // Places and font sizes must be read before the first zoomTo(), since every later comparison is
  // made against them.
  const auto designed = placesOf(f);
  std::map<QString, double> points;
  for (const QWidget* w : f.findChildren<QWidget*>()) points[w->objectName()] = w->font().pointSizeF();
  for (double s : zooms) {
    SCOPED_TRACE(s);
    const int extra = 40;  // wider than the factor needs: the content stands in the middle
    zoomTo(s, extra);
    // The expected factor comes from the height, because the width has 40 pixels to spare. It can
    // differ slightly from s, as the window height was rounded to whole pixels, so z is used from
    // here on.
    EXPECT_DOUBLE_EQ(f.zoom().factor, static_cast<double>(f.height()) / designedClient(f).height());
    const double z = f.zoom().factor;
    // The space left over on the right must equal originX within a pixel: the 40 extra pixels
    // split into about 20 on each side.
    const int gapRight = f.width() - f.zoom().originX - static_cast<int>(std::lround(designedClient(f).width() * z));
    EXPECT_NEAR(f.zoom().originX, gapRight, 1);
    for (const auto& [name, at1] : designed) {
      SCOPED_TRACE(name.toStdString());
      const QRect now = placesOf(f).at(name);
      // Each edge lands within a pixel of the designed edge times the factor. Check and
      // option boxes grow about their middle to the height of their text, at every size.
      const QWidget* w = f.findChild<QWidget*>(name);
      // Every container rounds its own edges: half a pixel per level inside the window.
      int levels = 0;
      // A control directly in the window has level 0 and a tolerance of 1 pixel; one inside a
      // single panel has level 1 and 1.5 pixels. The walk always ends, because the widgets all
      // come from f.findChildren().
      for (const QWidget* p = w->parentWidget(); p != &f; p = p->parentWidget()) ++levels;
      const double within = 1.0 + 0.5 * levels;
      EXPECT_NEAR(now.left(), f.zoom().originX + at1.left() * z, within);
      // QRect::right() is the last pixel inside, so 1 is added to get the edge before scaling. A
      // control from 10 with width 20 has right() 29 and its edge at 30, which belongs at 60 when
      // the factor is 2; scaling 29 would give 58.
      EXPECT_NEAR(now.right() + 1, f.zoom().originX + (at1.right() + 1) * z, within);
      if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        EXPECT_NEAR(now.top() + now.height() / 2.0, f.zoom().originY + (at1.top() + at1.height() / 2.0) * z,
                    within + 0.5);
        // The box may be no taller than its designed height times the factor, with a pixel for
        // rounding, and no shorter than its text needs.
        EXPECT_LE(now.height(), at1.height() * z + 1);
        EXPECT_GE(now.height(), w->sizeHint().height());
      } else {
        EXPECT_NEAR(now.top(), f.zoom().originY + at1.top() * z, within);
        EXPECT_NEAR(now.bottom() + 1, f.zoom().originY + (at1.bottom() + 1) * z, within);
      }
      EXPECT_NEAR(w->font().pointSizeF(), points.at(name) * z, 0.01);
    }
  }
  // Back at the designed size, every place is the designed one, exactly.
  zoomTo(1);
  // The sizes 2 and 1.7 came before, so any rounding carried over from one zoom to the next would
  // show here as a difference.
  EXPECT_EQ(placesOf(f), designed);
}

TEST_F(Zoom, CaptionsThatFitAtTheDesignedSizeFitAtEveryZoom) {
  F1& f = t->f1;
  // How much room each caption has to spare; a caption may not lose its room when zoomed.
  const auto spare = [&] {
    std::map<QString, int> room;
    // A button's need is its sizeHint(), which includes more than the text; a label's is the bare
    // text width. A button 60 pixels wide with a hint of 52 has 8 to spare, and a negative number
    // means the caption is cut.
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) room[b->objectName()] = b->width() - b->sizeHint().width();
    for (QLabel* l : f.findChildren<QLabel*>())
      room[l->objectName()] = l->width() - l->fontMetrics().horizontalAdvance(l->text());
    return room;
  };
  const auto at1 = spare();
  for (double s : {2.0, 1.7, 3.0}) {
    SCOPED_TRACE(s);
    zoomTo(s);
    for (const auto& [name, room] : spare()) {
      // Captions already too wide at the designed size are not judged, since zooming cannot be
      // blamed for them.
      if (at1.at(name) >= 0) {
        EXPECT_GE(room, 0) << name.toStdString();
      }
    }
  }
}

TEST_F(Zoom, GridLinesAtTheirPixelsPressesAndDragsInLogicalUnits) {
  F1& f = t->f1;
  DrawingArea& e = *f.ecran;
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  for (double s : zooms) {
    SCOPED_TRACE(s);
    zoomTo(s);
    // The samples are all zero and both flags false, so that no trace covers the grid pixels read
    // below.
    drawScreen(e, 0, 0, false, {false, false}, a, b, ca, cb);
    const QImage shown = e.grab().toImage();
    // The pen follows the zoom, rounded and at least one pixel: 1 for zoom 1, and 2 for both 1.7
    // and 2. The border must have the same thickness.
    const int border = e.borderWidth(), inner = e.width() - 2 * border, pen = std::max(1, static_cast<int>(std::lround(s)));
    EXPECT_EQ(border, pen);
    EXPECT_EQ(e.image().width(), inner);
    // Solid vertical lines: pen pixels wide, from the picture's first row to its last.
    for (int n : {1, 2, 3, 5, 6, 7}) {
      SCOPED_TRACE(n);
      // Integer arithmetic throughout, with the pen centred on the line. For an inner width of
      // 472, a border and pen of 2 and n = 1, the column is 2 + 59 - 1 = 60, so pixels 60 and 61
      // are white and 59 and 62 are background.
      const int column = border + n * 100 * inner / 800 - pen / 2;
      for (int y : {border, shown.height() / 3, shown.height() - border - 1}) {
        for (int x = column; x < column + pen; ++x) EXPECT_EQ(shown.pixel(x, y), 0xffffffff) << x << "," << y;
        EXPECT_EQ(shown.pixel(column - 1, y), 0xff00c0c0);
        EXPECT_EQ(shown.pixel(column + pen, y), 0xff00c0c0);
      }
      const int row = border + n * 100 * (e.height() - 2 * border) / 800 - pen / 2;
      // A third of the width lies between the vertical lines at 2/8 and 3/8, so the column read
      // here meets only the horizontal line.
      EXPECT_EQ(shown.pixel(shown.width() / 3, row), 0xffffffff);
      EXPECT_EQ(shown.pixel(shown.width() / 3, row - 1), 0xff00c0c0);
    }

    float x = -1, y = -1;
    // The real handlers are kept aside and put back below, because the drag that follows needs
    // them to move the channel. In between, the press and release only record a position and leave
    // the channel alone.
    const auto down = e.onMouseDown, up = e.onMouseUp;
    e.onMouseDown = [&](int16_t, int16_t, float px, float py) {
      x = px;
      y = py;
    };
    e.onMouseUp = nullptr;
    QTest::mousePress(f.windowHandle(), Qt::LeftButton, {}, e.mapTo(&f, QPoint(e.width() / 2, e.height() / 2)));
    QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, e.mapTo(&f, QPoint(e.width() / 2, e.height() / 2)));
    // The tolerance is one pixel expressed in logical units.
    EXPECT_NEAR(x, 400, 800.0 / e.width());
    EXPECT_NEAR(y, 400, 800.0 / e.height());
    e.onMouseDown = down;
    e.onMouseUp = up;

    // A drag of about one division right and one up moves channel A by the logical
    // distance of the pixels dragged over, whatever the zoom.
    const int16_t x0 = t->channelA.shiftX, y0 = t->channelA.shiftY;
    const int across = static_cast<int>(std::lround(e.width() / 8.0));
    const int upward = static_cast<int>(std::lround(e.height() / 8.0));
    const QPoint from(e.width() / 3, e.height() / 2);
    drag(Qt::LeftButton, from, from + QPoint(across, -upward));
    // With a width of 236, across is 29.5 rounded to 30, and 30 * 800 / 236 = 101.7 gives a shift
    // of 102. That is within one pixel, 3.4 units, of the 100 units in a division.
    EXPECT_EQ(t->channelA.shiftX - x0, std::lround(across * 800.0 / e.width()));
    // Pixels count downwards but shiftY grows upwards, so a drag to a smaller y must raise it.
    EXPECT_EQ(t->channelA.shiftY - y0, std::lround(upward * 800.0 / e.height()));
    EXPECT_NEAR(t->channelA.shiftX - x0, 100, 800.0 / e.width());
  }
}

TEST_F(Zoom, StoppedPictureIsDrawnAgainAtTheNewSize) {
  F1& f = t->f1;
  DrawingArea& e = *f.ecran;
  Samples a{}, b{};
  for (int k = 0; k < sampleCount; ++k) {
    // A sine of about 44 samples per period, with channel B inverted at half the height, gives two
    // different curves whose stretched copy would not match a fresh drawing.
    a[k] = static_cast<int16_t>(std::lround(300 * std::sin(k / 7.0)));
    b[k] = static_cast<int16_t>(-a[k] / 2);
  }
  ChannelSettings ca{}, cb{};
  const auto picture = [&] { drawScreen(e, 0, 0, false, {true, true}, a, b, ca, cb); };
  picture();
  (void)e.image();
  for (double s : {2.0, 1.7, 1.0}) {
    SCOPED_TRACE(s);
    zoomTo(s);
    // Nothing drew since: the picture at this size is the one its lines give here.
    const QImage kept = e.image().copy();
    picture();
    EXPECT_TRUE(kept == e.image()) << "the stopped picture was stretched rather than drawn again";
    // And the window shows those very pixels inside the border.
    e.repaint();
    const int edge = e.borderWidth();
    const QPoint at = e.mapTo(&f, QPoint(edge, edge));
    // grabWindow() reads what the window displays, whereas image() is the drawing kept behind it.
    // Only the area inside the border is taken, so that both have the same size.
    const QImage shown =
        f.screen()->grabWindow(f.winId(), at.x(), at.y(), e.width() - 2 * edge, e.height() - 2 * edge).toImage();
    // QImage comparison also takes the format into account, so both sides are converted to the
    // same one first.
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == kept.convertToFormat(QImage::Format_RGB32));
  }
}

// Qt keeps the key of every picture its cache was given, evicted or cleared ones
// included, and the style's keys name the size: only a cache that keeps nothing stays
// the same size however many sizes the window takes.
TEST_F(Zoom, TheStyleKeepsNoPictureOfAnySize) {
  for (double s : {1.3, 2.2, 1.0}) {
    zoomTo(s);
    (void)t->f1.grab();
  }
  const QString key = QStringLiteral("trazan-test");
  QPixmap smallest(1, 1);
  smallest.fill(Qt::black);
  EXPECT_FALSE(QPixmapCache::insert(key, smallest));
  EXPECT_FALSE(QPixmapCache::find(key, nullptr));
}

TEST_F(Window, StartZoomOpensTheMainWindowLarger) {
  // Within the offscreen platform's 800 x 600 screen.
  startUpZoomed("1.25");
  F1& f = t->f1;
  EXPECT_EQ(f.size(), designedClient(f) * 1.25);
  EXPECT_DOUBLE_EQ(f.zoom().factor, 1.25);
  EXPECT_DOUBLE_EQ(mainWindowZoom(), 1.25);
  EXPECT_GE(f.pos().x(), 0);
  EXPECT_GE(f.pos().y(), 0);
  EXPECT_EQ(f.minimumSize(), designedClient(f));
  // Grown about the designed centre.
  const QPoint designedCentre(twipsToPixels(f.outerLeft()) + designedClient(f).width() / 2,
                              twipsToPixels(f.outerTop()) + designedClient(f).height() / 2);
  if (f.pos().x() > 0) {
    EXPECT_NEAR(f.geometry().center().x(), designedCentre.x(), 1);
  }
}

// A factor the screen cannot show would only take memory (1e9: a 32767-pixel window).
// The offscreen platform the tests run on has no screen anybody sees, which a window
// drawn there (--snapshot) need not fit: only a bound on memory cuts it (the cut to a
// real screen is the end-to-end command line test's).
TEST_F(Window, StartZoomIsNotCutToAScreenNobodySees) {
  const std::string said = startUpZoomed("2");
  EXPECT_DOUBLE_EQ(t->f1.zoom().factor, 2) << "cut to the offscreen platform's 800 x 600";
  EXPECT_EQ(said.find("more than"), std::string::npos) << said;
}

TEST_F(Window, StartZoomIsCutWhereItWouldOnlyTakeMemoryAndSaysSo) {
  const std::string said = startUpZoomed("1e9");
  EXPECT_DOUBLE_EQ(t->f1.zoom().factor, unseenZoomMost);
  EXPECT_EQ(t->f1.size(), designedClient(t->f1) * unseenZoomMost);
  EXPECT_NE(said.find("trazan: TRAZAN_ZOOM=1e+09 is more than a window without a screen is drawn at: the window "
                      "opens 8.00 times its size"),
            std::string::npos)
      << said;
}

TEST_F(Window, AStartZoomThatCannotBeUsedIsSaid) {
  const std::string said = startUpZoomed("big");
  EXPECT_DOUBLE_EQ(t->f1.zoom().factor, 1);
  EXPECT_NE(said.find("trazan: TRAZAN_ZOOM=big is not a factor of 1 or more"), std::string::npos) << said;
}

TEST(ZoomSetting, FactorsAsTypedAndFromTheEnvironment) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"2", 2.0}, {"1.5", 1.5}, {"1,5", 1.5}, {"0.5", 0.5}, {"", std::nullopt}, {"2x", std::nullopt},
               {"abc", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}};
  // Comma and point are both accepted, while trailing letters, infinity and a number too large for
  // a double give no value. 0.5 does parse: the lower limit of 1 is applied by startZoom(), as
  // shown below.
  for (const auto& c : cases) EXPECT_EQ(parseZoom(c.text), c.value) << c.text;

  setenv("TRAZAN_ZOOM", "2,5", 1);
  EXPECT_DOUBLE_EQ(startZoom(), 2.5);
  setenv("TRAZAN_ZOOM", "0.5", 1);
  EXPECT_DOUBLE_EQ(startZoom(), 1) << "below the designed size";
  setenv("TRAZAN_ZOOM", "big", 1);
  EXPECT_DOUBLE_EQ(startZoom(), 1);
  setStartZoom(3);
  EXPECT_DOUBLE_EQ(startZoom(), 3) << "the command line wins";
  // The value given to setStartZoom() outlasts this test, so it is put back to 1 for windows
  // opened later.
  setStartZoom(1);
  unsetenv("TRAZAN_ZOOM");
}

// ---- screen readers and the screen's border --------------------------------------------------

TEST_F(Window, MainWindowIsAFrameAndTheScreenShowsWhenItHasTheFocus) {
  startUp();
  F1& f = t->f1;
  ASSERT_TRUE(pumpUntil([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&f)->role(), QAccessible::Window);

  DrawingArea& e = *f.ecran;
  // The focus is first placed on another control, so that the first picture surely shows the
  // screen without it.
  f.Info->setFocus();
  const QImage unfocused = e.grab().toImage();
  e.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(pumpUntil([&] { return e.hasFocus(); }));
  const QImage focused = e.grab().toImage();
  const int b = e.borderWidth();
  // Cutting off the border on all sides leaves the picture alone. The two grabs must agree there
  // and differ somewhere outside it, which confines the focus mark to the border.
  const QRect picture = e.rect().adjusted(b, b, -b, -b);
  EXPECT_TRUE(unfocused.copy(picture) == focused.copy(picture)) << "the focus frame covers the picture";
  EXPECT_FALSE(unfocused == focused) << "no focus frame";
}

TEST_F(Window, ScreenBorderLeavesTheEdgesOfThePictureVisible) {
  startUp();
  DrawingArea& e = *t->f1.ecran;
  // Lines on the picture's first and last rows and columns.
  e.clear();
  e.line(0, 0, 800, 0, Rgb{255, 0, 0});
  e.line(0, 0, 0, 800, Rgb{255, 0, 0});
  // 799 is the last logical unit. In a picture 234 pixels high it stands at 799 * 234 / 800 =
  // 233.7, inside the last row, whereas 800 would fall just beyond it.
  e.line(0, 799, 800, 799, Rgb{255, 0, 0});
  e.line(799, 0, 799, 800, Rgb{255, 0, 0});
  const QImage shown = e.grab().toImage();
  const int w = shown.width(), h = shown.height();
  // At the designed size the border is one pixel, so row 0 and row h - 1 are black and rows 1 and
  // h - 2 are the picture's outermost. Starting at 2 and stopping 2 early keeps clear of the
  // corners, where border and lines meet.
  for (int k = 2; k < std::min(w, h) - 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(shown.pixel(k, 0), 0xff000000);
    EXPECT_EQ(shown.pixel(0, k), 0xff000000);
    EXPECT_EQ(shown.pixel(k, 1), 0xffff0000);
    EXPECT_EQ(shown.pixel(1, k), 0xffff0000);
    EXPECT_EQ(shown.pixel(k, h - 2), 0xffff0000);
    EXPECT_EQ(shown.pixel(w - 2, k), 0xffff0000);
    EXPECT_EQ(shown.pixel(k, h - 1), 0xff000000);
  }
}

}  // namespace
