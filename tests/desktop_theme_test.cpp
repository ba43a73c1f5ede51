// SPDX-License-Identifier: GPL-3.0-or-later
// The windows keep their own colours and fonts whatever the desktop's theme sets: a dark
// palette and a large bold font, given before the windows are made (a theme read at
// start) or after (a theme tool that applies its settings once the program runs).
#include <QApplication>
#include <QTest>

#include "dialogs/aboutbx.h"
#include "platform/wavein/wave_in.h"
#include "platform/widgets/fonts.h"
#include "tests/support/app_fixture.h"
#include "tests/support/contrast.h"

namespace {

QPalette darkDesktop() {
  QPalette p(QColor(0x31, 0x36, 0x3b), QColor(0x22, 0x20, 0x20));  // button, window
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    p.setColor(group, QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    p.setColor(group, QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    p.setColor(group, QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    p.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  }
  return p;
}

// A desktop font that clips the window's captions when it reaches them.
QFont bigDesktopFont() {
  QFont f(QStringLiteral("DejaVu Sans"), 13);
  f.setBold(true);
  f.setLetterSpacing(QFont::PercentageSpacing, 120);
  return f;
}

void applyDesktop(const QPalette& palette, const QFont& font) {
  QApplication::setPalette(palette);
  QApplication::setFont(font);
  // A theme may name fonts per kind of control too.
  for (const char* kind : {"QLabel", "QPushButton", "QRadioButton", "QCheckBox", "QLineEdit", "QGroupBox"})
    QApplication::setFont(font, kind);
}

// The strongest contrast between a label's text and its background, the pixel at its
// top-left corner.
double textContrast(const QImage& shot, const QWidget& window, const QWidget& label) {
  const QRect r(label.mapTo(&window, QPoint(0, 0)), label.size());
  const QRgb background = shot.pixel(r.topLeft());
  double best = 1;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, contrastRatio(shot.pixel(x, y), background));
  return best;
}

// Without the focus anywhere, so that only the theme can tell two shots apart.
QImage shot(QWidget& w) {
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void showSized(Form& f) {
  f.setOuterWidth(5000);
  f.setOuterHeight(5000);
  f.show();
}

class DesktopTheme : public AppFixture {
 protected:
  void TearDown() override {
    applyDesktop(light_, dialogFont());
    AppFixture::TearDown();
  }
  void closeInstrument() {
    waveInClose(t->capture.hWaveIn);
    t.reset();
  }
  // The main window as started, its readouts written once.
  QImage mainWindow() {
    startUp();
    EXPECT_TRUE(pumpUntil([&] { return t->f1.VmaxA->text().startsWith("VM= "); }));
    return shot(t->f1);
  }
  QPalette light_ = QApplication::palette();
};

TEST_F(DesktopTheme, WindowsLookTheSameOnADarkDesktopWithALargeFont) {
  const QImage main = mainWindow();
  WAVEINCAPS caps{};
  AboutBox about(caps);
  showSized(about);
  const QImage aboutShot = shot(about);

  // A theme tool applying its colours and font once the windows are up.
  applyDesktop(darkDesktop(), bigDesktopFont());
  QTest::qWait(1);
  EXPECT_TRUE(shot(t->f1) == main) << "the main window changed with the desktop's theme";
  EXPECT_TRUE(shot(about) == aboutShot) << "the about box changed with the desktop's theme";

  // Windows made under that theme.
  closeInstrument();
  EXPECT_TRUE(mainWindow() == main) << "the main window follows a theme read at start";
  AboutBox darkAbout(caps);
  showSized(darkAbout);
  EXPECT_TRUE(shot(darkAbout) == aboutShot) << "the about box follows a theme read at start";
}

TEST_F(DesktopTheme, TextsStayReadableOnADarkDesktop) {
  applyDesktop(darkDesktop(), bigDesktopFont());
  const QImage main = mainWindow();
  F1& f = t->f1;
  EXPECT_EQ(main.pixel(f.trazanview->mapTo(&f, QPoint(0, 0))), qRgb(192, 192, 192));
  for (const QWidget* readout : {f.freqA, f.VmaxA, f.VminA})
    EXPECT_GE(textContrast(main, f, *readout), 7) << readout->objectName().toStdString();

  WAVEINCAPS caps{};
  AboutBox about(caps);
  showSized(about);
  const QImage aboutShot = shot(about);
  for (const char* text : {"Label1(4)", "Label1(5)", "Label1(9)", "Label1(11)"}) {
    const auto* l = about.findChild<QWidget*>(text);
    EXPECT_GE(textContrast(aboutShot, about, *l), 7) << text;
  }
  // The captions keep the window's fonts, so they fit as designed.
  EXPECT_EQ(f.ms(0).font(), dialogFont());
  EXPECT_EQ(f.freqA->font(), dialogFont());
  EXPECT_EQ(about.config->font(), dialogFont());
  EXPECT_EQ(f.reglage(0).font(), dialogFont());
}

}  // namespace
