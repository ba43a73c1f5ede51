// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls as a user works them: which groups are operable, time
// base, options, adjustment boxes and drags on the screen. Everything goes through the
// real widgets (clicks, keys, mouse) on a scripted device.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "app/box_number.h"
#include "app/channel_tables.h"
#include "platform/widgets/own_enabled.h"
#include "tests/support/app_fixture.h"

namespace {

std::vector<int16_t> silence() {
  return frames([](int) { return 0; }, [](int) { return 0; });
}

class Handlers : public AppFixture {
 protected:
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }
  void click(QAbstractButton* b) { click(*b); }
  // Channel B alone: its own time base and trigger become operable.
  void onlyB() {
    click(t->f1.ABselect(1));
    click(t->f1.ABselect(0));
    ASSERT_TRUE(t->f1.TempscadreB->isEnabled());
  }
  TextBox& box(int i) { return t->f1.reglage(i); }
  // Selects the box's text and types over it, key by key.
  void typeOver(int i, const char* text) {
    QTest::keyClick(&box(i), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box(i), text);
  }
  void enter(int i) { QTest::keyClick(&box(i), Qt::Key_Return); }
};

// ---- which controls are operable --------------------------------------------------

struct DeviceCase {
  const char* name;
  uint32_t formats;
  bool refuses100;  // the start-up trial at 100 samples per second fails
};

void PrintTo(const DeviceCase& d, std::ostream* os) { *os << d.name; }

class Switches : public Handlers, public ::testing::WithParamInterface<DeviceCase> {};

// Channel B's time base and trigger as the on/off boxes leave them.
void expectBothOn(F1& f) {
  EXPECT_TRUE(f.voiecadrea->isEnabled());
  EXPECT_TRUE(f.voiecadreb->isEnabled());
  EXPECT_FALSE(ownEnabled(f.TempscadreB));
  EXPECT_FALSE(ownEnabled(f.TrigCadreB));
  for (int k = 10; k <= 18; ++k) EXPECT_FALSE(ownEnabled(&f.ms(k))) << "ms(" << k << ")";
  for (int k = 10; k <= 13; ++k) EXPECT_FALSE(ownEnabled(&f.trigA(k))) << "trigA(" << k << ")";
}

void expectOnlyB(F1& f, const DeviceCase& d) {
  EXPECT_FALSE(f.voiecadrea->isEnabled());
  EXPECT_TRUE(f.voiecadreb->isEnabled());
  EXPECT_TRUE(f.TempscadreB->isEnabled());
  EXPECT_TRUE(f.TrigCadreB->isEnabled());
  const bool want[9] = {(d.formats & WAVE_FORMAT_4S16) != 0,
                        (d.formats & WAVE_FORMAT_2S16) != 0,
                        (d.formats & WAVE_FORMAT_1S16) != 0,
                        true,
                        !d.refuses100,
                        !d.refuses100,
                        !d.refuses100,
                        !d.refuses100,
                        !d.refuses100};
  for (int k = 0; k < 9; ++k) {
    // With the frames operable, the option's own state is what the user gets.
    EXPECT_EQ(f.ms(10 + k).isEnabled(), want[k]) << "ms(" << 10 + k << ")";
  }
  for (int k = 10; k <= 13; ++k) EXPECT_TRUE(f.trigA(k).isEnabled()) << "trigA(" << k << ")";
}

TEST_P(Switches, OnOffBoxesEnableChannelBsGroupsAsTheDeviceAllows) {
  const DeviceCase& d = GetParam();
  device->caps.dwFormats = d.formats;
  if (d.refuses100) device->refusedRates = {100};
  startUp();
  F1& f = t->f1;
  bool ownA[9];
  for (int k = 0; k < 9; ++k) ownA[k] = ownEnabled(&f.ms(k));

  click(f.ABselect(1));  // B on, A on
  {
    SCOPED_TRACE("B switched on with A on");
    expectBothOn(f);
  }
  click(f.ABselect(0));  // A off, B on
  {
    SCOPED_TRACE("A switched off with B on");
    expectOnlyB(f, d);
  }
  click(f.ABselect(0));  // A on again
  {
    SCOPED_TRACE("A switched on again");
    expectBothOn(f);
  }
  // Channel A's groups, every selection and every setting are left alone.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(ownEnabled(&f.ms(k)), ownA[k]) << "ms(" << k << ")";
  EXPECT_TRUE(f.ms(2).isChecked());
  EXPECT_TRUE(f.ms(12).isChecked());
  EXPECT_TRUE(f.trigA(12).isChecked());
  EXPECT_EQ(t->channelB.timePerDiv, 0.001f);
  EXPECT_EQ(t->channelB.triggerLevel, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Switches,
    ::testing::Values(DeviceCase{"everything", 0x0FFF, false}, DeviceCase{"everythingButTheSlowRates", 0x0FFF, true},
                      DeviceCase{"only11kHz", WAVE_FORMAT_1S16, false},
                      DeviceCase{"22And11kHzNoSlowRates", WAVE_FORMAT_2S16 | WAVE_FORMAT_1S16, true},
                      DeviceCase{"only44kHz", WAVE_FORMAT_4S16, false},
                      DeviceCase{"noStereo16Bit", WAVE_FORMAT_1M08 | WAVE_FORMAT_4M16, true}),
    [](const ::testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

TEST_F(Handlers, OnlyBOnWithoutThe44kHzFormatKeepsItsFastestTimeBaseDisabled) {
  device->caps.dwFormats = WAVE_FORMAT_2S16 | WAVE_FORMAT_1S16;
  startUp();
  F1& f = t->f1;
  click(f.ABselect(0));  // neither channel on: only A's panel changes
  EXPECT_FALSE(f.voiecadrea->isEnabled());
  EXPECT_FALSE(f.voiecadreb->isEnabled());
  EXPECT_TRUE(ownEnabled(f.TempscadreB));
  click(f.ABselect(1));
  EXPECT_FALSE(f.ms(10).isEnabled());
  EXPECT_TRUE(f.ms(11).isEnabled());
  EXPECT_TRUE(f.ms(12).isEnabled());
  // A click on it is lost: the device is not reopened.
  const auto opened = device->openedRates().size();
  click(f.ms(10));
  EXPECT_FALSE(f.ms(10).isChecked());
  EXPECT_EQ(device->openedRates().size(), opened);
}

TEST_F(Handlers, XyLocksBothChannelsOnAndUnlocksThem) {
  startUp();
  F1& f = t->f1;
  click(f.xy);
  EXPECT_TRUE(f.ABselect(0).isChecked());
  EXPECT_TRUE(f.ABselect(1).isChecked());
  {
    SCOPED_TRACE("B switched on by Y/X");
    expectBothOn(f);  // exactly what a click on "B on/off" does
  }
  EXPECT_FALSE(f.ABselect(0).isEnabled());
  EXPECT_FALSE(f.ABselect(1).isEnabled());
  click(f.ABselect(0));
  EXPECT_TRUE(f.ABselect(0).isChecked()) << "locked on";

  click(f.xy);  // off: both stay on, and can be switched again
  EXPECT_FALSE(f.xy->isChecked());
  EXPECT_TRUE(f.ABselect(0).isChecked());
  EXPECT_TRUE(f.ABselect(1).isChecked());
  EXPECT_TRUE(f.ABselect(0).isEnabled());
  EXPECT_TRUE(f.ABselect(1).isEnabled());
  click(f.ABselect(0));
  SCOPED_TRACE("A switched off after Y/X");
  expectOnlyB(f, {"", 0x0FFF, false});
}

TEST_F(Handlers, XyWithOnlyBOnSwitchesATooAndHandsBsTimeBaseBack) {
  startUp();
  onlyB();
  click(t->f1.xy);
  EXPECT_TRUE(t->f1.ABselect(0).isChecked());
  expectBothOn(t->f1);
}

// ---- time base ---------------------------------------------------------------------

struct Row {
  int index;
  float timePerDiv;
  uint32_t rate;
};

// In an order in which every click selects a new option of its group.
const Row rowsA[] = {{0, 0.0002f, 44100}, {1, 0.0005f, 20000}, {3, 0.002f, 5000}, {4, 0.005f, 2000},
                     {5, 0.01f, 1000},    {6, 0.02f, 500},     {7, 0.05f, 200},   {8, 0.1f, 100},
                     {2, 0.001f, 10000}};

TEST_F(Handlers, EveryTimeBaseSetsBothRecordsAndReopensTheDeviceWhileStopped) {
  startUp();
  ASSERT_FALSE(t->running);
  feed(silence());  // a close waits for the buffer in the device's hands
  const auto check = [&](const Row& r, int group) {
    SCOPED_TRACE("ms(" + std::to_string(r.index + group) + ")");
    const auto opened = device->openedRates().size();
    click(t->f1.ms(r.index + group));
    EXPECT_EQ(t->channelA.timePerDiv, r.timePerDiv);
    EXPECT_EQ(t->channelB.timePerDiv, r.timePerDiv);
    EXPECT_EQ(t->channelA.sampleRate, static_cast<int32_t>(r.rate)) << "the rate frequencies are measured at";
    EXPECT_EQ(t->channelB.sampleRate, static_cast<int32_t>(r.rate));
    EXPECT_EQ(t->capture.captureParams.sampleRate, static_cast<int32_t>(r.rate));
    ASSERT_EQ(device->openedRates().size(), opened + 1) << "one close, one open";
    EXPECT_EQ(device->openedRates().back(), r.rate);
    EXPECT_EQ(device->openStreams(), 1);
    EXPECT_EQ(device->startedStreams(), 1);
  };
  for (const Row& r : rowsA) check(r, 0);
  EXPECT_TRUE(t->f1.ms(12).isChecked()) << "channel B's group shows its own choice";

  onlyB();
  for (const Row& r : rowsA) {
    if (r.index == 2) continue;  // still selected in B's group
    check(r, 10);
  }
  EXPECT_TRUE(t->f1.ms(2).isChecked()) << "channel A's group shows its own choice";
  EXPECT_TRUE(t->f1.ms(18).isChecked());
}

TEST_F(Handlers, TimeBaseChosenDuringTheCaptureWaitGoesOnWithTheNewBuffer) {
  startUp();
  run();
  // No buffer completes until the choice is made, so the pass is waiting for one.
  bool waiting = false;
  // Buffer n holds the value n; the first one completes the buffer the close waits for.
  int16_t n = 0;
  QTimer card;
  card.setInterval(5);
  QObject::connect(&card, &QTimer::timeout, [&] {
    ++n;
    device->deliver(frames([&](int) { return n; }, [](int) { return 0; }));
  });
  QTimer::singleShot(30, [&] {
    waiting = (nextHeader(t->capture).dwFlags & (WHDR_INQUEUE | WHDR_DONE)) == WHDR_INQUEUE;
    card.start();
    click(t->f1.ms(14));  // channel B's panel is off: nothing happens
    click(t->f1.ms(4));
  });
  mainLoopPass(*t);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(device->openedRates().back(), 2000u);
  EXPECT_EQ(t->channelB.timePerDiv, 0.005f);
  // Past the drawn window the samples stay raw.
  EXPECT_GE(t->capture.samplesA[199], 2) << "the pass took the buffer queued at the new rate";
}

TEST_F(Handlers, TimeBaseChosenDuringASlowCloseEndsAtTheLastChoice) {
  startUp();
  feed(silence());
  click(t->f1.ms(8));  // 100 samples per second: a close waits for a 2 s buffer
  stopFeeding();
  ASSERT_EQ(device->openedRates().back(), 100u);

  bool innerRan = false, outerDone = false;
  uint32_t rateSeenInside = 0;
  float timePerDivSeenInside = 0;
  QTimer::singleShot(0, [&] {
    // Runs in the pump of the first choice's close, which waits for the 100 Hz buffer.
    QTimer::singleShot(0, [&] {
      rateSeenInside = device->openedRates().back();
      timePerDivSeenInside = t->channelA.timePerDiv;
      feed(silence());  // from now on the device completes every buffer
      click(t->f1.ms(6));
      innerRan = true;
    });
    click(t->f1.ms(4));
    outerDone = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return outerDone; }));
  EXPECT_TRUE(innerRan);
  EXPECT_EQ(rateSeenInside, 100u) << "the second choice ran while the first one's close waited";
  EXPECT_EQ(timePerDivSeenInside, 0.005f);

  const auto rates = device->openedRates();
  ASSERT_GE(rates.size(), 3u);
  EXPECT_EQ(rates[rates.size() - 2], 500u) << "the inner choice reopens at its rate";
  EXPECT_EQ(rates.back(), 500u) << "the outer reopen reads the rate chosen last";
  EXPECT_EQ(t->capture.captureParams.sampleRate, 500);
  EXPECT_EQ(t->channelA.timePerDiv, 0.02f);
  EXPECT_EQ(t->channelB.timePerDiv, 0.02f);
  EXPECT_TRUE(t->f1.ms(6).isChecked());
  EXPECT_FALSE(t->f1.ms(4).isChecked());
  EXPECT_EQ(device->openStreams(), 1);
}

// The program's own end after an error box, once the boxes have been written out.
class WritingBoxesOut final : public ProgramHost {
 public:
  WritingBoxesOut(Trazan& t, const MessageBoxes& boxes) : ProgramHost(t), boxes_(boxes) {}
  [[noreturn]] void quitProgram() override {
    for (const auto& b : boxes_.seen) std::fprintf(stderr, "[%s] %s\n", b.title.c_str(), b.text.c_str());
    ProgramHost::quitProgram();
  }

 private:
  const MessageBoxes& boxes_;
};

TEST_F(Handlers, TimeBaseWithoutAnOpenDeviceReopensAndReportsARefusal) {
  EXPECT_EXIT(
      {
        device->caps.dwFormats = WAVE_FORMAT_1M08;  // no 16-bit stereo: nothing opened
        device->refusedRates = {5000};
        startUp();
        WritingBoxesOut host(*t, *boxes);
        t->capture.host = &host;
        click(t->f1.ms(4));  // opens at 2000: nothing to wait for, nothing refused
        if (device->openedRates().back() != 2000) std::abort();
        feed(silence());
        click(t->f1.ms(3));
      },
      ::testing::ExitedWithCode(1), "Probléme Matérielle : WaveInOpen");
}

// ---- options and ground -------------------------------------------------------------

TEST_F(Handlers, OptionsAndGroundSetTheirOwnChannelsField) {
  startUp();
  ChannelSettings& a = t->channelA;
  ChannelSettings& b = t->channelB;
  struct Case {
    const char* what;
    std::function<QAbstractButton&()> control;
    std::function<double()> field;
    double want;
  };
  F1& f = t->f1;
  const auto volts = [](ChannelSettings& c) { return [&c] { return double{c.voltsPerDiv}; }; };
  const auto level = [](ChannelSettings& c) { return [&c] { return static_cast<double>(c.triggerLevel); }; };
  const auto ground = [](ChannelSettings& c) { return [&c] { return static_cast<double>(c.groundFactor); }; };
  const Case channelA[] = {
      {"0.5v/Div", [&]() -> QAbstractButton& { return f.ddp(0); }, volts(a), 0.5},
      {"1v/Div", [&]() -> QAbstractButton& { return f.ddp(1); }, volts(a), 1.0},
      {"2v/Div", [&]() -> QAbstractButton& { return f.ddp(2); }, volts(a), 2.0},
      {" Off", [&]() -> QAbstractButton& { return f.trigA(0); }, level(a), 0},
      {" 2 Div", [&]() -> QAbstractButton& { return f.trigA(1); }, level(a), 16000},
      {"-2 Div", [&]() -> QAbstractButton& { return f.trigA(3); }, level(a), -16000},
      {" 0 Div", [&]() -> QAbstractButton& { return f.trigA(2); }, level(a), 1},
      {"Terre ticked", [&]() -> QAbstractButton& { return f.terre(0); }, ground(a), 0},
      {"Terre cleared", [&]() -> QAbstractButton& { return f.terre(0); }, ground(a), 1},
  };
  const Case channelB[] = {
      {"0.5v/Div", [&]() -> QAbstractButton& { return f.ddp(10); }, volts(b), 0.5},
      {"1v/Div", [&]() -> QAbstractButton& { return f.ddp(11); }, volts(b), 1.0},
      {" Off", [&]() -> QAbstractButton& { return f.trigA(10); }, level(b), 0},
      {" 2 Div", [&]() -> QAbstractButton& { return f.trigA(11); }, level(b), 16000},
      {"-2 Div", [&]() -> QAbstractButton& { return f.trigA(13); }, level(b), -16000},
      {" 0 Div", [&]() -> QAbstractButton& { return f.trigA(12); }, level(b), 1},
      {"Terre ticked", [&]() -> QAbstractButton& { return f.terre(1); }, ground(b), 0},
  };
  for (const Case& c : channelA) {
    SCOPED_TRACE(std::string("A ") + c.what);
    click(c.control());
    EXPECT_EQ(c.field(), c.want);
  }
  const ChannelSettings aBefore = a;
  onlyB();
  for (const Case& c : channelB) {
    SCOPED_TRACE(std::string("B ") + c.what);
    click(c.control());
    EXPECT_EQ(c.field(), c.want);
  }
  // Channel A kept what it had.
  EXPECT_EQ(a.voltsPerDiv, aBefore.voltsPerDiv);
  EXPECT_EQ(a.triggerLevel, aBefore.triggerLevel);
  EXPECT_EQ(a.groundFactor, 1);
  EXPECT_EQ(b.voltsPerDiv, 1.0f);
}

// ---- adjustment boxes ------------------------------------------------------------------

TEST_F(Handlers, ArrowKeysStepTheNumberAndApplyIt) {
  startUp();
  QTest::keyClick(&box(1), Qt::Key_Up);  // "Dx" showing 0
  EXPECT_EQ(box(1).text(), "1");
  EXPECT_EQ(t->channelA.shiftX, 1);

  for (const char* want : {"99", "98", "97"}) {  // gain box showing 100%
    QTest::keyClick(&box(0), Qt::Key_Down);
    EXPECT_EQ(box(0).text(), want);
  }
  EXPECT_EQ(t->channelA.gain, 0.97f);

  const struct {
    int box;
    const char* text;
    Qt::Key key;
    const char* shown;
    int16_t ChannelSettings::*field;
    int16_t value;
  } steps[] = {
      // Steps keep the decimals a number was written with.
      {2, "2.3", Qt::Key_Down, "1.3", &ChannelSettings::shiftY, 1},
      {2, "-0.5", Qt::Key_Up, "0.5", &ChannelSettings::shiftY, 0},
      // At the field's limit a step stays there.
      {1, "32767", Qt::Key_Up, "32767", &ChannelSettings::shiftX, 32767},
      {1, "-32768", Qt::Key_Down, "-32768", &ChannelSettings::shiftX, -32768},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    box(step.box).setText(step.text);
    QTest::keyClick(&box(step.box), step.key);
    EXPECT_EQ(box(step.box).text(), step.shown);
    EXPECT_EQ(t->channelA.*step.field, step.value);
  }
}

TEST_F(Handlers, EnterInAGainBoxShowing150PercentAppliesAndRewrites) {
  startUp();
  QApplication::clipboard()->setText("150%");
  QTest::keyClick(&box(0), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&box(0), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(box(0).text(), "150%");
  EXPECT_EQ(t->channelA.gain, 1.0f) << "pasted, not yet applied";
  enter(0);
  EXPECT_EQ(t->channelA.gain, 1.5f);
  EXPECT_EQ(box(0).text(), "150");
}

TEST_F(Handlers, TypedDigitTakesEffectAtTheNextKey) {
  startUp();
  QTest::keyClick(&box(1), Qt::Key_End);
  QTest::keyClick(&box(1), Qt::Key_7);
  EXPECT_EQ(box(1).text(), "07");
  EXPECT_EQ(t->channelA.shiftX, 0);
  QTest::keyClick(&box(1), Qt::Key_End);
  EXPECT_EQ(box(1).text(), "7");
  EXPECT_EQ(t->channelA.shiftX, 7);
}

TEST_F(Handlers, TypedNumbersReadAsTheirLeadingNumberAndHoldWithinTheirField) {
  startUp();
  const std::string hugeGain = "1" + std::string(41, '0');  // a hundredth of it is beyond a float
  const std::string maxGainText = plainDecimal(double{FLT_MAX} * 100);
  struct Case {
    int box;
    std::string typed;
    std::string shown;  // after Enter
    double value;
    // Key by key, the next key would cut what follows the number, and a very large
    // number would turn into its binary neighbour's digits while being typed.
    bool pasted = false;
  };
  const Case cases[] = {
      {0, "50%", "50", 0.5},
      {0, "0.5", "0.5", 0.005},
      {0, "x12", "0", 0, true},
      {0, hugeGain, maxGainText, FLT_MAX, true},
      {0, "-" + hugeGain, "-" + maxGainText, -FLT_MAX, true},
      {2, "-3", "-3", -3},
      {1, "2.5", "2.5", 2},
      {1, "3.5", "3.5", 4},
      {1, "-2.5", "-2.5", -2},
      {1, "12 px", "12", 12, true},
      {1, "40000", "32767", 32767},
      {1, "32767.5", "32767", 32767},
      {2, "-99999", "-32768", -32768},
      {2, "-0.05", "-0.05", 0},
      // A typed decimal comma is the point, written back as one.
      {0, "150,7", "150.7", 1.507},
      {1, "2,5", "2.5", 2},
      {2, "-0,5", "-0.5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " in reglage(" + std::to_string(c.box) + ")");
    if (c.pasted) {
      QApplication::clipboard()->setText(QString::fromStdString(c.typed));
      QTest::keyClick(&box(c.box), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(&box(c.box), Qt::Key_V, Qt::ControlModifier);
    } else {
      typeOver(c.box, c.typed.c_str());
    }
    EXPECT_EQ(box(c.box).text().toStdString(), c.typed) << "the box keeps what was entered";
    enter(c.box);
    EXPECT_EQ(box(c.box).text().toStdString(), c.shown);
    const ChannelSettings& a = t->channelA;
    if (c.box == 0)
      EXPECT_EQ(a.gain, static_cast<float>(c.value));
    else
      EXPECT_EQ(c.box == 1 ? a.shiftX : a.shiftY, c.value);
  }
}

// An emptied box is being typed into: the key that follows must not write "0" into it
// ahead of what the user types, or "-100" would end up as 100.
TEST_F(Handlers, NegativeNumbersTypeIntoAnEmptiedBox) {
  startUp();
  click(t->f1.ABselect(1));  // channel B's boxes too
  const auto backspaceAll = [&](int i) {
    QTest::keyClick(&box(i), Qt::Key_End);
    while (!box(i).text().isEmpty()) QTest::keyClick(&box(i), Qt::Key_Backspace);
  };
  const auto selectAllDelete = [&](int i) {
    QTest::keyClick(&box(i), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box(i), Qt::Key_Delete);
  };
  const struct {
    int box;
    bool backspace;  // else Ctrl+A, Delete
    const char* typed;
    const char* shown;  // after Enter
    double value;
  } cases[] = {
      {0, true, "-100", "-100", -1},   {0, false, "-100", "-100", -1}, {0, true, "-2,5", "-2.5", -0.025},
      {1, true, "-100", "-100", -100}, {2, false, "-100", "-100", -100}, {12, true, "-2,5", "-2.5", -2},
      {0, true, "-", "0", 0},          {11, false, "-", "0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in reglage(" + std::to_string(c.box) + ")" +
                 (c.backspace ? " emptied with Backspace" : " emptied with Ctrl+A, Delete"));
    typeOver(c.box, "7");
    enter(c.box);
    c.backspace ? backspaceAll(c.box) : selectAllDelete(c.box);
    ASSERT_EQ(box(c.box).text(), "");
    QTest::keyClicks(&box(c.box), c.typed);
    EXPECT_EQ(box(c.box).text().toStdString(), c.typed);
    enter(c.box);
    EXPECT_EQ(box(c.box).text().toStdString(), c.shown);
    const ChannelSettings& ch = c.box >= 10 ? t->channelB : t->channelA;
    const int row = c.box % 10;
    EXPECT_EQ(row == 0 ? ch.gain : row == 1 ? ch.shiftX : ch.shiftY, static_cast<float>(c.value));
  }
}

TEST_F(Handlers, RewriteKeepsTheCursorInPlace) {
  startUp();
  struct Case {
    const char* before;
    int cursor;
    int selected;  // characters selected backwards from the cursor
    Qt::Key key;
    const char* after;
    int cursorAfter;
  };
  const Case cases[] = {
      {"100%", 4, 0, Qt::Key_Shift, "100", 3},  // at the end: stays at the end
      {"100%", 1, 0, Qt::Key_Shift, "100", 1},
      {"150", 2, 2, Qt::Key_Shift, "150", 2},   // unchanged text: not even the selection moves
      {"9", 1, 0, Qt::Key_Up, "10", 2},
      {"99", 0, 0, Qt::Key_Up, "100", 0},
      {"100%", 1, 0, Qt::Key_5, "1500", 2},     // the digit goes where the cursor was
  };
  TextBox& b = box(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " cursor " + std::to_string(c.cursor));
    b.setText(c.before);
    b.setFocus();
    if (c.selected)
      b.setSelection(c.cursor - c.selected, c.selected);
    else
      b.setCursorPosition(c.cursor);
    const QString selection = b.selectedText();
    QTest::keyClick(&b, c.key);
    EXPECT_EQ(b.text().toStdString(), c.after);
    EXPECT_EQ(b.cursorPosition(), c.cursorAfter);
    EXPECT_EQ(b.selectedText(), selection);
  }
}

// ---- drag on the screen ----------------------------------------------------------------------

class Drag : public Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    startUp();
    // A size at which every logical position used here falls on a whole pixel.
    t->f1.ecran->resize(400, 400);
  }
  QPoint pixel(QPointF logical) const {
    const DrawingArea* e = t->f1.ecran;
    return {static_cast<int>(std::lround(logical.x() * e->width() / 800)),
            static_cast<int>(std::lround(logical.y() * e->height() / 800))};
  }
  void drag(Qt::MouseButton button, QPointF from, QPointF to) {
    QTest::mousePress(t->f1.ecran, button, {}, pixel(from));
    QTest::mouseMove(t->f1.ecran, pixel(to));
    QTest::mouseRelease(t->f1.ecran, button, {}, pixel(to));
  }
};

TEST_F(Drag, RightButtonMovesChannelBLeftButtonChannelA) {
  drag(Qt::RightButton, {100, 500}, {150, 450});
  EXPECT_EQ(box(11).text(), "50");
  EXPECT_EQ(box(12).text(), "50");
  EXPECT_EQ(t->channelB.shiftX, 50);
  EXPECT_EQ(t->channelB.shiftY, 50);
  EXPECT_EQ(box(1).text(), "0");
  EXPECT_EQ(t->channelA.shiftX, 0);

  // The left button adds the drag to what channel A's boxes hold.
  box(1).setText("10");
  box(2).setText("-20");
  drag(Qt::LeftButton, {400, 400}, {300, 600});
  EXPECT_EQ(box(1).text(), "-90");
  EXPECT_EQ(box(2).text(), "-220");
  EXPECT_EQ(t->channelA.shiftX, -90);
  EXPECT_EQ(t->channelA.shiftY, -220);
  EXPECT_EQ(t->channelB.shiftX, 50);
}

TEST_F(Drag, NewNumbersAreMadeWholeHalvesToEvenAndHeldWithinTheField) {
  struct Case {
    const char* dx;
    const char* dy;
    QPointF from, to;
    const char* wantDx;
    const char* wantDy;
  };
  const Case cases[] = {
      {"2.5", "3.5", {200, 200}, {200, 200}, "2", "4"},
      {"-2.5", "0.4", {200, 200}, {200, 200}, "-2", "0"},
      {"32760", "-32760", {200, 200}, {250, 250}, "32767", "-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dx) + " / " + c.dy);
    box(1).setText(c.dx);
    box(2).setText(c.dy);
    drag(Qt::LeftButton, c.from, c.to);
    EXPECT_EQ(box(1).text().toStdString(), c.wantDx);
    EXPECT_EQ(box(2).text().toStdString(), c.wantDy);
    EXPECT_EQ(t->channelA.shiftX, std::stoi(c.wantDx));
    EXPECT_EQ(t->channelA.shiftY, std::stoi(c.wantDy));
  }
}

TEST_F(Drag, MiddleButtonDoesNothing) {
  drag(Qt::LeftButton, {100, 100}, {100, 100});
  const ChannelSettings a = t->channelA, b = t->channelB;
  drag(Qt::MiddleButton, {300, 300}, {500, 100});
  for (int i : {1, 2, 11, 12}) EXPECT_EQ(box(i).text(), "0") << i;
  EXPECT_EQ(t->channelA.dragX, a.dragX);
  EXPECT_EQ(t->channelA.dragY, a.dragY);
  EXPECT_EQ(t->channelB.dragX, b.dragX);
  EXPECT_EQ(t->channelA.shiftX, 0);
  EXPECT_EQ(t->channelB.shiftY, 0);
}

}  // namespace
