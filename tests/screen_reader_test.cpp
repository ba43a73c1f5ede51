// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told, through the toolkit's accessibility interfaces: the
// capability report's printed lines, and what the screen shows.
#include <QAccessible>
#include <QTest>
#include <cstring>

#include "app/handlers.h"
#include "dialogs/capacite.h"
#include "tests/support/app_fixture.h"

namespace {

// Every field not set here stays zero, since the struct starts value-initialised.
WAVEINCAPS card() {
  WAVEINCAPS c{};
  c.wMid = 2;
  c.wPid = 104;
  c.vDriverVersion = 778;
  std::strcpy(c.szPname, "Carte intégrée");
  c.dwFormats = WAVE_FORMAT_1S16 | WAVE_FORMAT_4S16;
  c.wChannels = 2;
  return c;
}

TEST(ScreenReader, ReportReadsAsItsLinesInOrderThenItsButton) {
  Capacite report;
  // Set large before anything is printed, so that each line has room inside the window, as the
  // rectangle check below requires.
  report.setOuterWidth(5000);
  report.setOuterHeight(5000);
  const auto write = [&](const std::vector<std::string>& lines) {
    report.cls();
    for (const std::string& l : lines) report.print(l);
  };
  // Written twice, as at two openings: a second report replaces the first.
  write({"une", "deux", "trois"});
  // The same list is printed and then compared, so the test pins how lines reach the accessibility
  // tree, not their wording.
  const std::vector<std::string> lines = capabilityReportLines(card());
  write(lines);
  report.show();

  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&report);
  // One child per line plus the button. This stops the test on a mismatch because the loop uses
  // the child index to read lines; leftovers of the first writing would also show up here.
  ASSERT_EQ(window->childCount(), static_cast<int>(lines.size()) + 1);
  int previousBottom = -1;
  for (int i = 0; i < window->childCount() - 1; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* line = window->child(i);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::StaticText);
    EXPECT_EQ(line->text(QAccessible::Name).toStdString(), lines[static_cast<std::size_t>(i)]);
    EXPECT_EQ(line->parent(), window);
    EXPECT_EQ(window->indexOfChild(line), i);
    EXPECT_EQ(window->child(i), line) << "a line is a new object at each look";
    // Where it is printed, on the report, below the line before.
    const QRect r = line->rect();
    EXPECT_TRUE(window->rect().contains(r)) << "line outside the window";
    // QRect's bottom is its last row, so touching lines differ by 1. The margin tolerates two
    // shared rows: after a bottom of 19, a top of 18 passes and 17 fails.
    EXPECT_GT(r.top(), previousBottom - 2);
    previousBottom = r.bottom();
  }
  QAccessibleInterface* ok = window->child(window->childCount() - 1);
  EXPECT_EQ(ok->role(), QAccessible::Button);
  EXPECT_EQ(ok->text(QAccessible::Name), "Ok");
  EXPECT_EQ(window->indexOfChild(ok), window->childCount() - 1);
}

class Screen : public AppFixture {
 protected:
  std::string described() {
    return QAccessible::queryAccessibleInterface(t->f1.ecran)->text(QAccessible::Description).toStdString();
  }
  // Waits for the readouts' next tick.
  void nextTick() {
    bool ticked = false;
    const auto tick = t->f1.Timer1->onTick;
    // The original handler runs before the flag is set, so once the wait ends that tick's update
    // of the readouts is complete.
    t->f1.Timer1->onTick = [&] {
      tick();
      ticked = true;
    };
    ASSERT_TRUE(pumpUntil([&] { return ticked; }, 2000));
    t->f1.Timer1->onTick = tick;
  }
};

TEST_F(Screen, DescriptionSaysWhatTheScreenShowsAndFollowsAtTheReadoutsTick) {
  startUp();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(t->f1.ecran)->text(QAccessible::Name), "Ecran");
  nextTick();
  EXPECT_EQ(described(), "Acquisition arrêtée. 1 ms par division. Voie A : F=, VM= 0.0v, Vm= 0.0v. Voie B éteinte.");

  // A measured signal, read out at the next tick only.
  run();
  // A square wave of 20 frames a period, at a quarter of full scale (8192 of 32768). The readings
  // expected below, 500hz and 2.0v, thus correspond to 10000 frames a second and 8 V at full
  // scale.
  for (int i = 0; i < 3; ++i)
    pass(frames([](int k) { return static_cast<int16_t>(k % 20 < 10 ? 8192 : -8192); }, [](int) { return 0; }));
  const std::string before = described();
  EXPECT_TRUE(before.starts_with("Acquisition arrêtée.")) << "the description changed within a pass";
  nextTick();
  EXPECT_EQ(described(), "Acquisition en cours. 1 ms par division. Voie A : F=500hz, VM= 2.0v, Vm= -2.0v. "
                         "Voie B éteinte.");

  feed(frames([](int) { return 0; }, [](int) { return 0; }));  // a time base closes and reopens
  QTest::mouseClick(&t->f1.ms(5), Qt::LeftButton);              // "10 ms"
  QTest::mouseClick(t->f1.xy, Qt::LeftButton);
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);
  nextTick();
  // One tick has to reflect all three clicks. Voie A keeps its 500hz readings although the last
  // frames fed were silent, and voie B, éteinte until now, is listed with an empty F= and zero
  // volts.
  EXPECT_EQ(described(), "Acquisition arrêtée. 10 ms par division. Mode Y/X : voie B en fonction de voie A. "
                         "Voie A : F=500hz, VM= 2.0v, Vm= -2.0v. Voie B : F=, VM= 0.0v, Vm= 0.0v.");
}

}  // namespace
