// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window, real widgets on the offscreen platform, on a tap the test writes
// known tones into: what it draws where, what it reads out, what it keeps when the
// instrument stops, what it saves; and Ctrl+F on the real main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QAccessible>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

#include "app/spectrum_key.h"
#include "dialogs/spectre.h"
#include "platform/wavein/stream_tap.h"
#include "platform/wavein/wave_in_layer.h"
#include "tests/support/app_fixture.h"

namespace {

class SpectreTest : public ::testing::Test {
 protected:
  // Opens the window on the instrument's state as set so far.
  void open() {
    window = std::make_unique<Spectre>(&main, tap, [this] { return state; });
    window->onPainted = [this](const SpectrumFrame& f) { painted = f.serial; };
    window->show();
  }
  void TearDown() override { window.reset(); }

  // Waits for the window's thread to read the tap, then writes frames frames of a sine
  // on each side (amplitudes as a fraction of full scale) in one go.
  void write(std::size_t frames, double left, double leftAmplitude, double right = 0, double rightAmplitude = 0,
             bool read = true) {
    if (read) {
      ASSERT_TRUE(pumpUntil([&] { return tap.wanted(); }));
    }
    if (!begun) tap.begin(44100);
    begun = true;
    std::vector<int16_t> v(2 * frames);
    for (std::size_t i = 0; i < frames; ++i, ++t) {
      const double s = 2 * std::numbers::pi * static_cast<double>(t) / 44100;
      v[2 * i] = static_cast<int16_t>(std::lround(32767 * leftAmplitude * std::sin(left * s)));
      v[2 * i + 1] = static_cast<int16_t>(std::lround(32767 * rightAmplitude * std::sin(right * s)));
    }
    tap.write(v.data(), frames);
  }
  // Waits for a spectrum newer than the one on screen to be painted.
  bool nextPainted() {
    const uint64_t was = painted;
    return pumpUntil([&] { return painted > was; });
  }
  // The top of a colour's trace in the plot: the column where it stands highest.
  int peakColumn(QRgb colour) {
    const QImage image = window->plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int best = -1, bestY = image.height();
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < bestY; ++y)
        if (image.pixel(x, y) == colour) {
          best = x;
          bestY = y;
          break;
        }
    return best;
  }
  double expectedColumn(double frequency) {
    const SpectrePicture& p = window->plot->picture();
    const QSizeF size = window->plot->size();
    return spectrumArea(size, p.zoom).left() + pictureFrequencyAxis(p, size).x(frequency);
  }
  // The readouts follow the instrument at their own pace: waits for a label to say so.
  bool reads(QLabel* label, const QString& start) {
    return pumpUntil([&] { return label->text().startsWith(start); });
  }

  QWidget main;
  StreamTap tap;
  InstrumentState state{true, {true, false}, {2, 2}};
  std::unique_ptr<Spectre> window;
  uint64_t painted = 0;
  bool begun = false;
  uint64_t t = 0;
};

constexpr QRgb red = 0xFFFF0000, blue = 0xFF0000FF;

TEST_F(SpectreTest, ToneStandsAtItsFrequencyOnBothScalesAndIsReadOut) {
  open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Spectre"));
  write(20000, 1000, 0.5);
  ASSERT_TRUE(nextPainted());
  EXPECT_TRUE(reads(window->readoutA, QStringLiteral("Voie A : 1000.0"))) << window->readoutA->text().toStdString();
  EXPECT_TRUE(window->readoutA->text().endsWith(QStringLiteral("-6.02 dBFS"))) << window->readoutA->text().toStdString();
  EXPECT_EQ(window->readoutB->text(), QStringLiteral("Voie B : éteinte"));
  EXPECT_TRUE(window->plot->accessibleDescription().contains(window->readoutA->text()));
  EXPECT_NEAR(peakColumn(red), expectedColumn(1000), 1.5);
  EXPECT_EQ(peakColumn(blue), -1) << "channel B is off";
  window->frequencyScale->setCurrentIndex(1);  // logarithmic
  pumpFor(50);
  EXPECT_NEAR(peakColumn(red), expectedColumn(1000), 1.5);
  // Under the pointer: the frequency of the pixel, the level of its height.
  const QRectF area = spectrumArea(window->plot->size(), 1);
  QTest::mouseMove(window->plot, QPoint(static_cast<int>(std::lround(expectedColumn(1000))),
                                        static_cast<int>(area.top() + area.height() / 2)));
  // A pixel is a hundredth of a decade here, and a tenth of a decibel on this height.
  const QStringList words = window->pointerReadout->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  ASSERT_EQ(words.size(), 6) << window->pointerReadout->text().toStdString();
  EXPECT_NEAR(words[2].toDouble(), 1000, 10);
  EXPECT_EQ(words[3], QStringLiteral("Hz"));
  EXPECT_NEAR(words[4].toDouble(), -80, 0.5);
  EXPECT_EQ(words[5], QStringLiteral("dBFS"));
}

TEST_F(SpectreTest, EachChannelOnIsDrawnInItsColourAndDbvFollowsItsScale) {
  state.on = {true, true};
  state.fullScale = {8, 2};
  open();
  write(20000, 1000, 0.5, 5000, 0.25);
  ASSERT_TRUE(nextPainted());
  EXPECT_NEAR(peakColumn(red), expectedColumn(1000), 1.5);
  EXPECT_NEAR(peakColumn(blue), expectedColumn(5000), 1.5);
  window->levelUnit->setCurrentIndex(1);  // dBV
  // -6.02 dBFS at 2 V/div: full scale is 8 V peak, 15.05 dBV.
  EXPECT_TRUE(window->readoutA->text().endsWith(QStringLiteral("9.03 dBV"))) << window->readoutA->text().toStdString();
  // -12.04 dBFS at 0.5 V/div: 3.01 dBV at full scale.
  EXPECT_TRUE(window->readoutB->text().endsWith(QStringLiteral("-9.03 dBV"))) << window->readoutB->text().toStdString();
}

TEST_F(SpectreTest, StoppedInstrumentKeepsTheLastSpectrum) {
  open();
  write(20000, 1000, 0.5);
  ASSERT_TRUE(nextPainted());
  ASSERT_TRUE(reads(window->readoutA, QStringLiteral("Voie A : 1000.0")));
  state.running = false;
  EXPECT_TRUE(reads(window->status, QStringLiteral("Arrêté : dernier spectre")));
  EXPECT_TRUE(pumpUntil([&] { return !tap.wanted(); })) << "the window still reads the tap";
  const QString before = window->readoutA->text();
  const uint64_t serial = window->shownFrame()->serial;
  // What the stream brings meanwhile is not the window's.
  write(20000, 3000, 0.5, 0, 0, false);
  pumpFor(300);
  EXPECT_EQ(window->shownFrame()->serial, serial);
  EXPECT_EQ(window->readoutA->text(), before);
  // Running again, it starts over from the stream as it is now.
  state.running = true;
  write(20000, 2000, 0.5);
  ASSERT_TRUE(nextPainted());
  EXPECT_TRUE(reads(window->readoutA, QStringLiteral("Voie A : 2000.0"))) << window->readoutA->text().toStdString();
}

// Stopped and looking back, the spectrum is that of the frames up to the picture shown,
// read back from the tap: the first tone's, then the second's.
TEST_F(SpectreTest, StoppedAndLookingBackItFollowsThePictureShown) {
  open();
  write(20000, 1000, 0.5);
  write(20000, 3000, 0.5, 0, 0, false);
  ASSERT_TRUE(nextPainted());
  state.running = false;
  ASSERT_TRUE(pumpUntil([&] { return !tap.wanted(); }));
  for (const auto& [end, tone] : {std::pair{20000, "Voie A : 1000.0"}, std::pair{40000, "Voie A : 3000.0"}}) {
    state.lookBack = end;
    ASSERT_TRUE(nextPainted());
    EXPECT_EQ(window->shownFrame()->endFrame, static_cast<uint64_t>(end));
    EXPECT_TRUE(reads(window->readoutA, QString::fromUtf8(tone))) << window->readoutA->text().toStdString();
    EXPECT_TRUE(reads(window->status, QStringLiteral("Arrêté : spectre de l'image revue")));
  }
  EXPECT_FALSE(tap.wanted()) << "looking back reads no stream";
}

TEST_F(SpectreTest, SavesPictureAndTableAndSaysWhyWhenItCannot) {
  open();
  write(20000, 1000, 0.5);
  ASSERT_TRUE(nextPainted());
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("s.png")), svg = dir.filePath(QStringLiteral("s.SVG")),
                csv = dir.filePath(QStringLiteral("s.csv"));
  // Ctrl+S asks where, in the platform's save dialog; the answer's extension says the
  // format.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Typed into the name box, as a user would: a name only selected is not taken by a
    // dialog that has never been used (no state saved in the user's settings yet).
    auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!typed) return;
    typed->setText(png);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  answer.start(10);
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  answer.stop();
  const QImage image(png);
  EXPECT_EQ(image.size(), window->plot->size());
  EXPECT_TRUE(window->saveTo(svg));
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  EXPECT_TRUE(window->saveTo(csv));
  QFile table(csv);
  ASSERT_TRUE(table.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(table.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 1 + 16384 / 2);
  EXPECT_EQ(rows[0], QStringLiteral("Fréquence (Hz),Voie A (dBFS)"));
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2.692,")));
  // 1 kHz lies between bins 371 and 372, both within 1.5 dB of the tone's -6 dBFS.
  EXPECT_NEAR(rows[372].section(QLatin1Char(','), 1).toDouble(), -6.0, 1.5);

  MessageBoxes boxes;
  EXPECT_FALSE(window->saveTo(dir.filePath(QStringLiteral("missing/s.png"))));
  EXPECT_FALSE(window->saveTo(dir.filePath(QStringLiteral("s.txt"))));
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[0].title, "Enregistrer");
  EXPECT_NE(boxes.seen[0].text.find("missing/s.png"), std::string::npos);
  EXPECT_NE(boxes.seen[1].text.find("format inconnu"), std::string::npos);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("s.txt"))));
}

// The SVG generator counts points at 72 dpi: its texts came out at three quarters of
// the PNG's.
TEST_F(SpectreTest, TheSvgsTextsAreAsLargeAsThePngs) {
  open();
  write(20000, 1000, 0.5);
  ASSERT_TRUE(nextPainted());
  QTemporaryDir dir;
  ASSERT_TRUE(window->saveTo(dir.filePath(QStringLiteral("s.svg"))));
  QFile svg(dir.filePath(QStringLiteral("s.svg")));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(svg.readAll());
  // The scales' font: 8 points, in the pixels the window gives a point.
  const double pixels = 8.0 * window->plot->logicalDpiY() / 72;
  int sized = 0;
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("font-size=\"([0-9.]+)\"")).globalMatch(text)) {
    EXPECT_NEAR(m.captured(1).toDouble(), pixels, 0.01);
    ++sized;
  }
  EXPECT_GT(sized, 5);
}

// After a time-base change the stream comes at another rate: the spectrum of the rate
// before is of another signal on other axes, and goes while the new one gathers.
TEST_F(SpectreTest, ATimeBaseChangeClearsTheSpectrumOfTheRateBefore) {
  open();
  write(20000, 1000, 0.5);
  ASSERT_TRUE(nextPainted());
  ASSERT_TRUE(reads(window->readoutA, QStringLiteral("Voie A : 1000.0")));
  tap.begin(10000);
  std::vector<int16_t> some(2 * 4096, 100);
  tap.write(some.data(), 4096);
  EXPECT_TRUE(reads(window->readoutA, QStringLiteral("Voie A : en attente"))) << window->readoutA->text().toStdString();
  EXPECT_FALSE(window->shownFrame());
  EXPECT_TRUE(reads(window->status, QStringLiteral("Acquisition : 25 %"))) << window->status->text().toStdString();
  EXPECT_EQ(window->plot->picture().rate, 10000);
  EXPECT_EQ(peakColumn(red), -1) << "a trace is still drawn";
}

TEST_F(SpectreTest, ItIsADialogOfTheMainWindowWhoseTabOrderIsAsDrawn) {
  main.show();
  open();
  EXPECT_EQ(window->windowType(), Qt::Dialog);
  EXPECT_EQ(window->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Dialog);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->spectrumSize->setFocus(Qt::TabFocusReason);
  QStringList order{window->spectrumSize->objectName()};
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order.join(' ').toStdString(),
            "spectrumSize weighting averaging frequencyScale levelUnit peakHold distortion");
}

class SpectreKeyTest : public AppFixture {};

TEST_F(SpectreKeyTest, CtrlFOpensOneSpectrumWindow) {
  startUp();
  QApplication::setActiveWindow(&t->f1);
  QTest::keyClick(&t->f1, Qt::Key_F, Qt::ControlModifier);
  auto* s = t->f1.findChild<Spectre*>();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->isVisible());
  EXPECT_EQ(s->readoutA->text(), QStringLiteral("Voie A : en attente"));
  EXPECT_EQ(s->readoutB->text(), QStringLiteral("Voie B : éteinte"));
  EXPECT_EQ(s->status->text(), QStringLiteral("Arrêté"));
  s->close();
  QTest::keyClick(&t->f1, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(t->f1.findChildren<Spectre*>().size(), 1);
  EXPECT_TRUE(s->isVisible());
}

// A box of the spectrum window's (a save that failed) opens over that window, where the
// user is, not over the main window.
TEST_F(SpectreKeyTest, ItsBoxesBelongToIt) {
  startUp();
  Spectre* s = openSpectre(*t);
  ASSERT_TRUE(s);
  ASSERT_TRUE(QTest::qWaitForWindowActive(s));
  QTemporaryDir dir;
  EXPECT_FALSE(s->saveTo(dir.filePath(QStringLiteral("missing/s.png"))));
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_EQ(boxes->seen[0].owner, s->windowHandle());
}

}  // namespace
