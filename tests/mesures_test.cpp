// SPDX-License-Identifier: GPL-3.0-or-later
// The Mesures window on the real main window and a scripted card: Ctrl+M, its figures
// and statistics of the pictures the main window shows, its cursors moved by keyboard
// and mouse and the readouts they give, its files, the words a screen reader gets, and
// the calibration made from a known signal reaching every place volts are shown.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "app/measure_key.h"
#include "app/trigger_control.h"
#include "dialogs/etalonnage.h"
#include "app/save_screen.h"
#include "dialogs/mesures.h"
#include "measure/figure_text.h"
#include "spectrum/spectrum_csv.h"
#include "tests/support/app_fixture.h"

namespace {

constexpr double pi = std::numbers::pi;

// A tone of `period` samples on A, and on B the same lagging by a quarter at half its
// amplitude, as 200 frames.
std::vector<int16_t> tones(double period, double amplitude = 16000) {
  return frames([=](int i) { return static_cast<int16_t>(std::lround(amplitude * std::sin(2 * pi * i / period))); },
                [=](int i) { return static_cast<int16_t>(std::lround(amplitude / 2 * std::sin(2 * pi * i / period - pi / 2))); });
}

class MesuresTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(config_.isValid());
    setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
    startUp();
    run();
    QTest::keyClick(&t->f1.ABselect(1), Qt::Key_Space);  // B on
    ASSERT_NE(t->f1.ABselect(1).value(), 0);
  }
  // Ctrl+M, as the user presses it with the main window active.
  Mesures* open() {
    t->f1.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&t->f1));
    QTest::keyClick(&t->f1, Qt::Key_M, Qt::ControlModifier);
    auto* m = t->f1.findChild<Mesures*>();
    EXPECT_NE(m, nullptr);
    if (m) m->refresh();
    return m;
  }
  // The table's row of a figure of a channel ("A", "B", "B/A").
  int rowOf(Mesures& m, const QString& name, const QString& channel) {
    for (int r = 0; r < m.table->rowCount(); ++r)
      if (m.table->item(r, 0)->text() == name && m.table->item(r, 1)->text() == channel) return r;
    return -1;
  }
  QString cell(Mesures& m, const QString& name, const QString& channel, int column) {
    const int r = rowOf(m, name, channel);
    return r < 0 ? QStringLiteral("(no row)") : m.table->item(r, column)->text();
  }
  QTemporaryDir config_;
};

TEST_F(MesuresTest, CtrlMOpensTheWindowOfTheMainOneAndItReadsThePicture) {
  pass(tones(10));  // 1 kHz at the start's 10 kS/s
  Mesures* m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(cell(*m, "Fréquence", "A", 2), "1000.0 Hz") << "the picture it opened on";
  EXPECT_EQ(cell(*m, "Fréquence", "A", 7), "0") << "counted only once the window is open";
  pass(tones(10));
  m->refresh();
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->windowTitle(), QStringLiteral("Mesures"));
  EXPECT_EQ(m->parentWidget(), &t->f1) << "a window of the main window's";
  EXPECT_EQ(open(), m) << "again: the same window, to the front";

  EXPECT_EQ(cell(*m, "Fréquence", "A", 2), "1000.0 Hz");
  EXPECT_EQ(cell(*m, "Fréquence", "B", 2), "1000.0 Hz");
  EXPECT_EQ(cell(*m, "Phase B/A", "B/A", 2), "90.0 °");
  EXPECT_EQ(cell(*m, "Gain B/A", "B/A", 2), "-6.02 dB");
  // 16000 raw at 2 V/div: 3.906 V peak, 2.762 V RMS.
  EXPECT_EQ(cell(*m, "Efficace", "A", 2), "2.762 V");
  EXPECT_EQ(cell(*m, "Rapport cyclique", "A", 2), "50.0 %");
  EXPECT_EQ(cell(*m, "Fréquence", "A", 7), "1");

  QTest::keyClick(m, Qt::Key_Escape);
  EXPECT_FALSE(m->isVisible());
}

// A ramp on A, rising 100 raw a sample through the trigger level at sample 49: the
// picture's point k is -100 + 100 k raw. B is off.
std::vector<int16_t> ramp() {
  return frames([](int i) { return static_cast<int16_t>(-5000 + 100 * i); }, [](int) { return int16_t{0}; });
}
std::string rampVolts(int k) { return figureText((-100 + 100.0 * k) / 32768 * 8, "V"); }

TEST_F(MesuresTest, CursorsMovedByKeyboardAndMouseGiveTheirReadouts) {
  QTest::keyClick(&t->f1.ABselect(1), Qt::Key_Space);  // B off again
  Mesures* m = open();
  pass(ramp());
  m->refresh();
  EXPECT_EQ(m->plot->accessibleDescription(), "") << "no cursors yet";
  m->curseurs->setChecked(true);
  // The readouts, drawn under the plot and read out by a screen reader as its description.
  const auto line = [m](int n) {
    m->refresh();
    return m->plot->accessibleDescription().split(QLatin1Char('\n')).value(n).toStdString();
  };

  // The keyboard: into the plot, T1 focused; three samples right, then a division.
  m->plot->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(m->plot->picture().cursors.focused, 0);
  for (int k = 0; k < 3; ++k) QTest::keyClick(m->plot, Qt::Key_Right);
  QTest::keyClick(m->plot, Qt::Key_PageUp);
  EXPECT_EQ(line(0), "T1 = 3.300 ms   A : " + rampVolts(33));
  // Tab goes to T2, at 60; one sample left.
  QTest::keyClick(m->plot, Qt::Key_Tab);
  EXPECT_EQ(m->plot->picture().cursors.focused, 1);
  QTest::keyClick(m->plot, Qt::Key_Left);
  EXPECT_EQ(line(1), "T2 = 5.900 ms   A : " + rampVolts(59));
  EXPECT_EQ(line(2), "ΔT = 2.600 ms   1/ΔT = 384.62 Hz   ΔA = " + figureText(2600.0 / 32768 * 8, "V"));

  // The mouse: T1 dragged from where it stands to just past sample 10, where it snaps.
  const MesuresAxes ax = mesuresAxes(m->plot->size(), m->plot->picture());
  const int y = static_cast<int>(ax.area.center().y());
  QTest::mousePress(m->plot, Qt::LeftButton, {}, QPoint(static_cast<int>(std::lround(ax.x(33))), y));
  QMouseEvent move(QEvent::MouseMove, QPointF(ax.x(10.3), y), m->plot->mapToGlobal(QPointF(ax.x(10.3), y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m->plot, &move);
  QTest::mouseRelease(m->plot, Qt::LeftButton, {}, QPoint(static_cast<int>(std::lround(ax.x(10.3))), y));
  EXPECT_EQ(m->plot->picture().cursors.time[0], 10);
  EXPECT_EQ(m->plot->picture().cursors.focused, 0) << "the cursor pressed is the focused one";
  EXPECT_EQ(line(2), "ΔT = 4.900 ms   1/ΔT = 204.08 Hz   ΔA = " + figureText(4900.0 / 32768 * 8, "V"));

  // The figures are now those between T1 and T2: points 10 to 59.
  m->refresh();
  EXPECT_EQ(cell(*m, "Minimum", "A", 2).toStdString(), rampVolts(10));
  EXPECT_EQ(cell(*m, "Maximum", "A", 2).toStdString(), rampVolts(59));
  EXPECT_EQ(cell(*m, "Moyenne", "A", 2).toStdString(), figureText(3350.0 / 32768 * 8, "V"));

  // The level cursors: V1 a pixel up, then V2 a division down; ΔV follows them.
  QTest::keyClick(m->plot, Qt::Key_Tab);
  QTest::keyClick(m->plot, Qt::Key_Tab);
  ASSERT_EQ(m->plot->picture().cursors.focused, 2);
  const MesuresCursors before = m->plot->picture().cursors;
  QTest::keyClick(m->plot, Qt::Key_Up);
  const double rawPerPixel = 800 * 82 / ax.area.height();
  EXPECT_NEAR(m->plot->picture().cursors.level[0] - before.level[0], rawPerPixel, 1);
  QTest::keyClick(m->plot, Qt::Key_Tab);
  QTest::keyClick(m->plot, Qt::Key_PageDown);
  const MesuresCursors after = m->plot->picture().cursors;
  EXPECT_NEAR(after.level[1] - before.level[1], -8200, rawPerPixel);
  const double v1 = after.level[0] / 32768 * 8, v2 = after.level[1] / 32768 * 8;
  EXPECT_EQ(line(3), "V1 = " + figureText(v1, "V") + "   V2 = " + figureText(v2, "V") + "   ΔV = " +
                         figureText(v2 - v1, "V") + "   (voie A)");
  // Tab out of the last cursor leaves the plot.
  QTest::keyClick(m->plot, Qt::Key_Tab);
  EXPECT_EQ(m->plot->picture().cursors.focused, -1);
}

TEST_F(MesuresTest, StatisticsCountThePicturesSinceTheReset) {
  Mesures* m = open();
  // Five pictures of 500 Hz at 10000, 12000, ... 18000 raw: 20 samples a period, so that
  // each peak is a sample.
  for (int k = 0; k < 5; ++k) pass(tones(20, 10000 + 2000 * k));
  m->refresh();
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 7), "5");
  const auto pp = [](double amplitude) { return 2 * amplitude / 32768 * 8; };
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 3).toStdString(), figureText(pp(10000), "V"));
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 4).toStdString(), figureText(pp(18000), "V"));
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 5).toStdString(), figureText(pp(14000), "V"));
  // numpy: np.std(2 * np.array([10000, 12000, 14000, 16000, 18000]) / 32768 * 8) = 1.3810679...
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 6).toStdString(), figureText(1.3810679320049757, "V"));
  EXPECT_TRUE(m->etat->text().startsWith(QStringLiteral("5 images depuis la remise à zéro")));
  QTest::mouseClick(m->remise, Qt::LeftButton);
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 7), "0");
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 3), "—");
  pass(tones(10));
  m->refresh();
  EXPECT_EQ(cell(*m, "Crête à crête", "A", 7), "1");
  // A figure the span cannot give: "—", and why in its tooltip.
  pass(frames([](int) { return int16_t{500}; }, [](int) { return int16_t{500}; }));
  m->refresh();
  const int r = rowOf(*m, "Fréquence", "A");
  ASSERT_GE(r, 0);
  EXPECT_EQ(m->table->item(r, 2)->text(), "—");
  EXPECT_EQ(m->table->item(r, 2)->toolTip(), "signal constant");
}

TEST_F(MesuresTest, ANewPictureLeavesNothingOfTheLastOnTheScreen) {
  Mesures* m = open();
  const auto onScreen = [m] {
    QApplication::processEvents();
    const QPoint at = m->plot->mapTo(m, QPoint(0, 0));
    return m->screen()
        ->grabWindow(m->winId(), at.x(), at.y(), m->plot->width(), m->plot->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // A tall tone, then a small one of another period: only where either lies is painted
  // again, and the screen is then what the whole plot painted afresh is.
  pass(tones(10, 16000));
  m->refresh();
  onScreen();
  pass(tones(16, 3000));
  m->refresh();
  const QRectF area = mesuresArea(m->plot->size(), m->plot->picture());
  ASSERT_LT(mesuresTracesRect(m->plot->size(), m->plot->picture()).height(), area.height() / 2);
  const QImage shown = onScreen();
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(shown == m->plot->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(MesuresTest, TheFiguresGoToTheScreenReaderAndToTheFiles) {
  Mesures* m = open();
  pass(tones(10));
  pass(tones(10));
  m->refresh();
  const std::string words = m->table->accessibleDescription().toStdString();
  EXPECT_NE(words.find("Fréquence A : 1000.0 Hz. "), std::string::npos) << words;
  EXPECT_NE(words.find("Phase B/A B/A : 90.0 °. "), std::string::npos) << words;

  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("m.csv")), png = dir.filePath(QStringLiteral("m.png")),
                svg = dir.filePath(QStringLiteral("m.svg"));
  ASSERT_TRUE(m->saveTo(csv));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string text = f.readAll().toStdString();
  EXPECT_NE(text.find("\r\nmesure,voie,unité,dernière,min,max,moyenne,σ,nombre\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nFréquence,A,Hz,1000,1000,1000,1000,0,2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nPhase B/A,B/A,°,"), std::string::npos) << text;
  EXPECT_NE(text.find("# étalonnage voie B,nominale\r\n"), std::string::npos) << text;

  m->curseurs->setChecked(true);
  ASSERT_TRUE(m->saveTo(png));
  const QImage image(png);
  EXPECT_EQ(image.size(), m->plot->size() * m->plot->devicePixelRatioF());
  EXPECT_EQ(image, m->plot->grab().toImage().convertToFormat(image.format())) << "the window's own pixels";
  ASSERT_TRUE(m->saveTo(svg));
  EXPECT_TRUE(QSvgRenderer(svg).isValid());
  EXPECT_FALSE(m->saveTo(dir.filePath(QStringLiteral("m.txt"))));
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_NE(boxes->seen[0].text.find("format inconnu"), std::string::npos);
}

// A picture the trigger chose from the stream is measured from where the screen shows
// it: half of it before the edge (40 points of 0), then 41 of a pulse of 60 frames at
// 20000.
TEST_F(MesuresTest, APictureOfTheStreamsEdgeIsMeasuredFromTheEdge) {
  QTest::keyClick(&t->f1.ABselect(1), Qt::Key_Space);  // B off again
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);      // off, to set the trigger
  t->channelA.triggerLevel = 16000;
  setTriggerMode(*t, TriggerMode::normal);
  setPretrigger(*t, 50);
  run();
  Mesures* m = open();
  std::vector<int16_t> v(2 * 1200, 0);
  for (int i = 300; i < 360; ++i) v[2 * static_cast<std::size_t>(i)] = 20000;
  for (std::size_t at = 0; at < v.size(); at += 128) {
    const std::vector<int16_t> piece(v.begin() + static_cast<std::ptrdiff_t>(at),
                                     v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), at + 128)));
    ASSERT_TRUE(device->deliver(piece));
  }
  ASSERT_TRUE(passUntil(*t, [&] { return t->shown.origin == PictureOrigin::triggered; }));
  m->refresh();
  EXPECT_EQ(cell(*m, "Moyenne", "A", 2).toStdString(), figureText(41 * 20000.0 / 81 / 32768 * 8, "V"));
  EXPECT_EQ(cell(*m, "Maximum", "A", 2).toStdString(), figureText(20000.0 / 32768 * 8, "V"));
  EXPECT_EQ(cell(*m, "Moyenne", "A", 7), "1") << "counted as a new picture";
}

// The calibration's target: a sine whose RMS is typed as 0.5 V reads 0.500 V RMS, 0.7 V
// at its peak in VM=, and -6.02 dBV in the spectrum.
TEST_F(MesuresTest, AKnownSignalCalibratesEveryPlaceVoltsAreShown) {
  Mesures* m = open();
  pass(tones(10));
  pass(tones(10));
  std::string said;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<Etalonnage*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    Etalonnage::Channel& a = d->voies[0];
    EXPECT_TRUE(a.etat->text().startsWith(QStringLiteral("Nominale")));
    a.valeur->setText(QStringLiteral("0,5"));
    a.grandeur->setCurrentIndex(0);  // volts RMS
    QTest::mouseClick(a.appliquer, Qt::LeftButton);
    said = d->message->text().toStdString();
    d->accept();
  });
  QTest::mouseClick(m->etalonnage, Qt::LeftButton);
  EXPECT_NE(said.find("Voie A étalonnée : pleine échelle"), std::string::npos) << said;
  EXPECT_NE(said.find("Gardé dans " + config_.path().toStdString() + "/trazan/calibration.conf"), std::string::npos)
      << said;

  pass(tones(10));
  m->refresh();
  EXPECT_EQ(cell(*m, "Efficace", "A", 2), "500.0 mV");
  EXPECT_EQ(cell(*m, "Efficace", "B", 2), "1.381 V") << "B is not calibrated";
  EXPECT_EQ(cell(*m, "Gain B/A", "B/A", 2), "8.82 dB") << "in each channel's own volts: 1.381 V over 0.5 V";
  t->f1.Timer1->onTick();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 0.7v");
  const double fullScale = volts(fullScaleRaw, channelScale(*t, 0));
  EXPECT_NEAR(levelIn(LevelUnit::dBV, 20 * std::log10(16000.0 / 32768), fullScale), -6.02, 0.01);
  const std::string samples = samplesCsv(t->shown, shownVolts(*t), "");
  EXPECT_NE(samples.find("# étalonnage voie A,pleine échelle "), std::string::npos) << samples;
}

}  // namespace
