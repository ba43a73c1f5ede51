// SPDX-License-Identifier: GPL-3.0-or-later
// The windows worked from the keyboard alone: Enter on a focused button, Tab into a group
// of options, and a focus that shows.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "app/box_number.h"
#include "dialogs/aboutbx.h"
#include "tests/support/app_fixture.h"
#include "tests/support/contrast.h"

namespace {

class Keyboard : public AppFixture {
 protected:
  // Presses Tab (or Shift+Tab) where the focus is, as the keyboard does.
  std::string tab(bool back = false) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : "";
  }
  std::vector<std::string> tabs(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(tab());
    return names;
  }
  void focusScreen() {
    t->f1.activateWindow();
    t->f1.ecran->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return t->f1.ecran->hasFocus(); }));
  }
};

TEST_F(Keyboard, EnterWorksTheFocusedButtonAsSpaceDoes) {
  startUp();
  focusScreen();
  F1& f = t->f1;
  f.onoff->setFocus(Qt::TabFocusReason);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    const int16_t before = t->running;
    QTest::keyClick(f.onoff, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_NE(t->running, before) << "key " << key;
  }
  int opened = 0;
  f.Info->onClick = [&] { ++opened; };
  f.Info->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.Info, Qt::Key_Return);
  EXPECT_EQ(opened, 1);

  WAVEINCAPS caps{};
  AboutBox box(caps);
  box.show();
  box.Command1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box.Command1, Qt::Key_Return);
  EXPECT_FALSE(box.isVisible()) << "Enter on \"OK\" leaves the about box open";
}

TEST_F(Keyboard, TabEntersEachGroupAtItsSelectedOption) {
  startUp();
  feed(frames([](int) { return 0; }, [](int) { return 0; }));  // a time base closes and reopens
  focusScreen();
  // Channel A's panel, then (channel B off) the buttons and boxes at the foot.
  EXPECT_EQ(tabs(11), (std::vector<std::string>{"ms(2)", "trigA(2)", "terre(0)", "reglage(0)", "reglage(1)",
                                                 "reglage(2)", "ddp(2)", "Info", "onoff", "ABselect(0)", "xy"}));
  // Back into the trigger group from below: at its selected row too.
  EXPECT_EQ(tab(true), "ABselect(0)");
  focusScreen();
  tab();
  tab();
  EXPECT_EQ(tab(true), "ms(2)");

  // The arrows move within the group, and the choice is where Tab comes back to.
  QTest::keyClick(&t->f1.ms(2), Qt::Key_Down);
  EXPECT_TRUE(t->f1.ms(3).isChecked());
  EXPECT_EQ(t->channelA.timePerDiv, 0.002f);
  QTest::mouseClick(&t->f1.trigA(0), Qt::LeftButton);
  focusScreen();
  EXPECT_EQ(tabs(2), (std::vector<std::string>{"ms(3)", "trigA(0)"}));
}

// Qt moves Left and Right to the option nearest across: in a column of captions of
// unequal widths that was rows away ("1  ms" then Right was "100ms").
TEST_F(Keyboard, LeftAndRightInAColumnOfOptionsStepOneRowAsUpAndDownDo) {
  startUp();
  feed(frames([](int) { return 0; }, [](int) { return 0; }));  // a time base closes and reopens
  focusScreen();
  F1& f = t->f1;
  struct Group {
    ControlGroup<SSOption>& options;
    int rows;
  } groups[] = {{f.ms, 9}, {f.trigA, 4}, {f.ddp, 3}};
  for (const Group& g : groups)
    for (int row = 0; row < g.rows; ++row)
      for (auto [across, along, step] : {std::tuple{Qt::Key_Left, Qt::Key_Up, -1}, {Qt::Key_Right, Qt::Key_Down, 1}}) {
        const auto selectedAfter = [&](Qt::Key key) {
          g.options(row).setValue(vbTrue);
          g.options(row).setFocus(Qt::TabFocusReason);
          QTest::keyClick(&g.options(row), key);
          for (int i = 0; i < g.rows; ++i)
            if (g.options(i).isChecked()) return i;
          return -1;
        };
        SCOPED_TRACE(g.options(row).objectName().toStdString() + (across == Qt::Key_Left ? " Left" : " Right"));
        const int expected = std::clamp(row + step, 0, g.rows - 1);
        EXPECT_EQ(selectedAfter(along), expected);
        EXPECT_EQ(selectedAfter(across), expected);
      }
}

TEST_F(Keyboard, TabEntersAGroupWhoseSelectedOptionIsGreyedAtItsFirstOperableOne) {
  // Channel B alone on a card without 11 kHz or 22 kHz stereo: its selected "1  ms" is
  // greyed, "0.2ms" is the first row it can use.
  device->caps.dwFormats = WAVE_FORMAT_4S16;
  startUp();
  QTest::mouseClick(&t->f1.ABselect(1), Qt::LeftButton);
  QTest::mouseClick(&t->f1.ABselect(0), Qt::LeftButton);
  ASSERT_FALSE(t->f1.ms(12).isEnabled());
  ASSERT_TRUE(t->f1.ms(12).isChecked());
  focusScreen();
  EXPECT_EQ(tabs(7), (std::vector<std::string>{"ddp(12)", "reglage(10)", "reglage(11)", "reglage(12)", "terre(1)",
                                                "trigA(12)", "ms(10)"}));
  // Both channels on: B's groups greyed, A's as before.
  QTest::mouseClick(&t->f1.ABselect(0), Qt::LeftButton);
  focusScreen();
  EXPECT_EQ(tab(), "ms(2)");
}

// Enter applies a box's number: what was typed before it is no more to undo, so the
// box's undo history holds at most the keys since the last Enter, however long the
// program runs.
TEST_F(Keyboard, EnterInAnAdjustmentBoxLeavesNothingToUndo) {
  startUp();
  TextBox& gain = t->f1.reglage(0);
  gain.setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClicks(&gain, "150");
    EXPECT_TRUE(gain.isUndoAvailable());
    QTest::keyClick(&gain, Qt::Key_Return);
    EXPECT_FALSE(gain.isUndoAvailable()) << gain.text().toStdString();
  }
}

// The toolkit's undo history keeps the room of the longest edit for good: a paste is
// cut where a box ends, and the box still holds the longest number the program writes.
TEST_F(Keyboard, APasteIsCutAtTheBoxsLengthAndTheProgramsNumbersFit) {
  startUp();
  TextBox& gain = t->f1.reglage(0);
  gain.setFocus(Qt::TabFocusReason);
  QApplication::clipboard()->setText(QString(5000, u'7'));
  QTest::keyClick(&gain, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&gain, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(gain.text().size(), textBoxLongest);
  const std::string longest = plainDecimal(-std::numeric_limits<double>::max());
  gain.setTextUtf8(longest);
  EXPECT_EQ(gain.textUtf8(), longest);
}

// How many pixels the focus changed into a colour that stands out from what was there
// by at least 3:1, the contrast asked of a focus indicator.
int clearRingPixels(const QImage& before, const QImage& after) {
  int n = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      n += contrastRatio(before.pixel(x, y), after.pixel(x, y)) >= 3;
    }
  return n;
}

QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(Keyboard, FocusMovedByTheKeyboardShowsAsAClearRing) {
  startUp();
  focusScreen();
  F1& f = t->f1;
  const QImage info = shot(f.Info), option = shot(&f.ms(2)), box = shot(f.xy);
  // A click gives the focus without a ring until the keyboard is used, as the toolkit
  // does.
  f.Info->onClick = nullptr;  // no about box here
  QTest::mouseClick(f.Info, Qt::LeftButton);
  ASSERT_TRUE(f.Info->hasFocus());
  EXPECT_EQ(clearRingPixels(info, shot(f.Info)), 0);

  focusScreen();
  tab();  // to "1  ms"
  EXPECT_GE(clearRingPixels(option, shot(&f.ms(2))), 20) << "no clear focus ring on an option";
  while (!f.Info->hasFocus()) tab();
  // A dotted ring all round the caption: a pixel in two along its edges.
  const int ring = f.Info->width() + f.Info->height() - 16;
  EXPECT_GE(clearRingPixels(info, shot(f.Info)), ring) << "no clear focus ring on a button";
  while (!f.xy->hasFocus()) tab();
  EXPECT_GE(clearRingPixels(box, shot(f.xy)), 10) << "no clear focus ring on a check box";
  // Gone with the focus.
  EXPECT_TRUE(shot(f.Info) == info);
  EXPECT_TRUE(shot(&f.ms(2)) == option);
}

}  // namespace
