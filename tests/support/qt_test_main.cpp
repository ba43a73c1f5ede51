// SPDX-License-Identifier: GPL-3.0-or-later
// Test programs run the real widgets on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/trazan.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

// The sanitizers' settings for every test program, however it is started (ctest, by
// hand, a debugger); their runtime asks for them before main. Unused without them.
extern "C" const char* __lsan_default_options() { return "suppressions=" TRAZAN_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {
// The layer of a death test's child process, which hears of no test starting.
class BaseWaveInLayer : public ::testing::Environment {
  void SetUp() override { layer_ = std::make_unique<WaveInLayer>(&wakeEventPump); }
  void TearDown() override { layer_.reset(); }
  std::unique_ptr<WaveInLayer> layer_;
};

// Every test records through a wave-input layer of its own.
class FreshWaveInLayer : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { layer_ = std::make_unique<WaveInLayer>(&wakeEventPump); }
  void OnTestEnd(const ::testing::TestInfo&) override { layer_.reset(); }
  std::unique_ptr<WaveInLayer> layer_;
};
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // What Qt keeps of a dialog (its last folder, its size) goes to the build tree, not to
  // the user's own settings; a script that made a private one (ALSA's asoundrc is read
  // from it) keeps it.
  setenv("XDG_CONFIG_HOME", QT_TESTCASE_BUILDDIR "/config", 0);
  // Death tests start the test program again rather than forking a process with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(trazanIcon());
  initWidgetDefaults();
  ::testing::AddGlobalTestEnvironment(new BaseWaveInLayer);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWaveInLayer);
  return RUN_ALL_TESTS();
}
