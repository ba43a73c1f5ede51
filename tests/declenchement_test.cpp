// SPDX-License-Identifier: GPL-3.0-or-later
// The trigger's window on the real main window, offscreen: Ctrl+T, Escape, its zoom and
// names; its controls and the trigger's functions showing each other's changes; and on
// the file input, a single shot caught and saved with Ctrl+S, and the look back moved
// with the slider and the keys through unbroken runs of the file's frames.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#if TRAZAN_WITH_SNDFILE
#include <sndfile.h>
#endif

#include "app/screen_description.h"
#include "app/trigger_control.h"
#include "app/trigger_key.h"
#include "dialogs/declenchement.h"
#include "platform/wavein/input_registry.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/zoom.h"
#include "tests/support/app_fixture.h"
#include "tests/support/ramp_frames.h"

namespace fs = std::filesystem;

namespace {

class TriggerWindow : public AppFixture {
 protected:
  void TearDown() override {
    AppFixture::TearDown();
    if (!home.empty()) {
      setenv("HOME", oldHome.c_str(), 1);
      fs::remove_all(home);
    }
  }
  // Ctrl+T, as the user presses it in the main window.
  Declenchement* open() {
    t->f1.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&t->f1));
    QTest::keyClick(&t->f1, Qt::Key_T, Qt::ControlModifier);
    return t->f1.findChild<Declenchement*>();
  }
  void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // A home of its own for the save dialog's folders.
  void ownHome() {
    char name[] = "/tmp/trazan-trigger-window.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    home = name;
    fs::create_directories(home / "Pictures");
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
  }
  void useInput(const std::string& input) {
    installInputBackend(makeInputBackend(input));
    device = nullptr;
  }
#if TRAZAN_WITH_SNDFILE
  // A stereo WAV file at the start rate, so that its frames come as they are written.
  std::string wav(const char* name, const std::vector<int16_t>& interleaved) {
    const std::string path = (home / name).string();
    SF_INFO info{};
    info.samplerate = 10000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    sf_writef_short(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / 2));
    sf_close(f);
    return path;
  }
#endif
  fs::path home;
  std::string oldHome;
};

TEST_F(TriggerWindow, CtrlTOpensItAsTheMainWindowsOwnAtItsZoomAndEscapeClosesIt) {
  startUp();
  setMainWindowZoom(2);
  Declenchement* d = open();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->isWindow());
  EXPECT_EQ(d->parentWidget(), &t->f1);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Déclenchement"));
  EXPECT_DOUBLE_EQ(d->font().pointSizeF(), dialogFont().pointSizeF() * 2);
  for (QWidget* w : std::initializer_list<QWidget*>{d->hysteresis, d->holdoff, d->pretrigger, d->regard})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  EXPECT_EQ(open(), d) << "again: the same window";
  EXPECT_EQ(t->f1.findChildren<Declenchement*>().size(), 1);
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(t->f1.ecran->toolTip().contains(QStringLiteral("Ctrl+T : déclenchement")));
  setMainWindowZoom(1);
}

TEST_F(TriggerWindow, ControlsAndFunctionsShowEachOthersChangesAtOnce) {
  startUp();
  Declenchement* d = open();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->automatique->isChecked());
  EXPECT_TRUE(d->niveau->text().contains(QStringLiteral("0 Div"))) << d->niveau->text().toStdString();

  click(d->normal);
  click(d->voieB);
  click(d->descendant);
  d->hysteresis->setValue(0.2);
  d->holdoff->setValue(0.25);
  d->pretrigger->setValue(40);
  TriggerSettings s = triggerSettings(*t);
  EXPECT_EQ(s.mode, TriggerMode::normal);
  EXPECT_EQ(s.source, 1);
  EXPECT_EQ(s.slope, Slope::falling);
  EXPECT_DOUBLE_EQ(s.hysteresis, 0.2);
  EXPECT_DOUBLE_EQ(s.holdoff, 0.25);
  EXPECT_EQ(s.pretrigger, 40);

  // The other way: what a function sets (a remote command) is in the window at once,
  // brought into range first.
  setTriggerMode(*t, TriggerMode::single);
  setTriggerSource(*t, 0);
  setTriggerSlope(*t, Slope::rising);
  setTriggerHysteresis(*t, 3);
  setTriggerHoldoff(*t, -1);
  setPretrigger(*t, 95);
  EXPECT_TRUE(d->monocoup->isChecked());
  EXPECT_TRUE(d->voieA->isChecked());
  EXPECT_TRUE(d->montant->isChecked());
  EXPECT_DOUBLE_EQ(d->hysteresis->value(), 1);
  EXPECT_DOUBLE_EQ(d->holdoff->value(), 0);
  EXPECT_EQ(d->pretrigger->value(), 90);
  EXPECT_EQ(d->etat->text(), QStringLiteral("Monocoup : arrêté (Armer ou ON pour attendre)"));

  // The level is the main window's Trigger setting of the source.
  QTest::mouseClick(&t->f1.trigA(3), Qt::LeftButton);  // "-2 Div"
  ASSERT_TRUE(pumpUntil([&] { return d->niveau->text().contains(QStringLiteral("-2 Div")); }));
  EXPECT_EQ(triggerLevel(*t), -16000);

  // Armer arms and starts acquiring, as ON does.
  click(d->armer);
  EXPECT_TRUE(t->running);
  EXPECT_EQ(t->f1.onoff->caption(), "OFF");
  EXPECT_EQ(d->etat->text(), QStringLiteral("Monocoup : en attente"));
  EXPECT_NE(screenDescription(*t).find("Déclenchement Monocoup : en attente."), std::string::npos)
      << "a screen reader hears what the screen waits for";
  EXPECT_FALSE(d->regard->isEnabled()) << "no look back while acquiring";
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Déclenchements : 0 \\(0,0 /s\\), non affichés : 0$"))
                  .match(d->comptes->text())
                  .hasMatch())
      << d->comptes->text().toStdString();
  EXPECT_EQ(perSecondText(1000), "1000,0 /s");
}

#if TRAZAN_WITH_SNDFILE
// Silence, a 5 ms burst of 1 kHz at half scale, silence: the shot holds the burst, the
// button reads ON again, and Ctrl+S keeps what the screen shows.
TEST_F(TriggerWindow, SingleShotOnAFileCatchesTheBurstAndCtrlSSavesIt) {
  ownHome();
  std::vector<int16_t> v(2 * 6000, 0);
  for (int i = 0; i < 50; ++i)
    v[2 * (3000 + i)] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * i / 10)));
  useInput("file:" + wav("burst.wav", v));
  startUp();
  Declenchement* d = open();
  ASSERT_TRUE(d);
  click(d->monocoup);
  d->pretrigger->setValue(20);
  click(t->f1.onoff);  // ON arms
  ASSERT_TRUE(passUntil(*t, [&] { return !t->running; }, 10000));
  EXPECT_EQ(t->f1.onoff->caption(), "ON");
  EXPECT_EQ(d->etat->text(), QStringLiteral("Monocoup : déclenché"));
  const ScreenPicture& s = t->shown;
  ASSERT_EQ(s.origin, PictureOrigin::triggered);
  EXPECT_EQ(s.triggerIndex, pictureStart + 16);
  int16_t peak = 0;
  for (int16_t x : s.rawA) peak = std::max<int16_t>(peak, x);
  EXPECT_GT(peak, 15000) << "the picture holds the burst";
  EXPECT_GE(s.rawA[s.triggerIndex], 1);
  EXPECT_LT(s.rawA[s.triggerIndex - 1], 1);

  // Ctrl+S in the trigger's window, where the user is: the name typed into the dialog.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    answer.stop();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString((home / "Pictures/shot.csv").string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  answer.start();
  QTest::keyClick(d, Qt::Key_S, Qt::ControlModifier);
  std::ifstream csv(home / "Pictures/shot.csv");
  ASSERT_TRUE(csv);
  std::string line;
  std::vector<int> raw;
  while (std::getline(csv, line))
    if (!line.empty() && line[0] != '#' && line.rfind("t_s", 0) != 0) raw.push_back(std::stoi(line.substr(line.rfind(',') + 1)));
  ASSERT_EQ(raw.size(), 81u);
  for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(raw[i], s.rawA[pictureStart + i]) << i;
}

// A ramp file (each frame carries its index, 30000 frames, looped), looked back at with
// the slider and the window's keys once stopped.
TEST_F(TriggerWindow, LookBackMovesThroughUnbrokenRunsOfTheFile) {
  ownHome();
  constexpr uint64_t length = 30000;
  useInput("file:" + wav("ramp.wav", ramp(0, length)));
  startUp();
  click(&t->f1.ABselect(1));
  t->channelA.triggerLevel = 0;
  click(t->f1.onoff);
  ASSERT_TRUE(passUntil(*t, [&] { return t->shown.passes >= 20; }));
  click(t->f1.onoff);  // OFF
  Declenchement* d = open();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->regard->isEnabled());
  const auto windowStart = [&] { return t->shown.firstFrame + (t->shown.origin == PictureOrigin::pass ? t->channelA.triggerPos : pictureStart); };
  const auto unbroken = [&] {
    for (int i = 1; i < 200; ++i) {
      const int16_t a[2] = {t->shown.rawA[i - 1], t->shown.rawB[i - 1]}, b[2] = {t->shown.rawA[i], t->shown.rawB[i]};
      if (indexOf(b) != (indexOf(a) + 1) % length) return false;
    }
    return true;
  };
  struct Step {
    QWidget* to;
    Qt::Key key;
    int64_t frames;
  };
  for (const Step s : {Step{d->regard, Qt::Key_Left, -10}, Step{d->regard, Qt::Key_PageUp, -80},
                       Step{d, Qt::Key_Left, -10}, Step{d, Qt::Key_PageUp, -80}, Step{d, Qt::Key_Right, 10}}) {
    SCOPED_TRACE(testing::Message() << s.to->objectName().toStdString() << " " << s.key);
    const uint64_t before = windowStart();
    const int16_t maxBefore = t->channelA.maxSample;
    QTest::keyClick(s.to, s.key);
    EXPECT_EQ(t->shown.origin, PictureOrigin::lookedBack);
    EXPECT_EQ(windowStart(), before + static_cast<uint64_t>(s.frames));
    EXPECT_TRUE(unbroken());
    // The readouts follow: the ramp is higher further on.
    if (s.frames < 0) {
      EXPECT_LT(t->channelA.maxSample, maxBefore);
    }
  }
  click(t->f1.onoff);  // ON: the live input again
  EXPECT_FALSE(d->regard->isEnabled());
}
#endif

}  // namespace
