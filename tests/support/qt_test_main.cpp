// SPDX-License-Identifier: GPL-3.0-or-later
// Test programs run the real widgets on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/trazan.h"
#include "platform/wavein/wave_in_platform.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/units.h"

// The sanitizers' settings for every test program, however it is started (ctest, by
// hand, a debugger); their runtime asks for them before main. Unused without them.
extern "C" const char* __lsan_default_options() { return "suppressions=" TRAZAN_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Death tests start the test program again rather than forking a process with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(trazanIcon());
  initWidgetDefaults();
  setWaveInNotifier(&wakeEventPump);
  return RUN_ALL_TESTS();
}
