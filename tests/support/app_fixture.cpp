// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "platform/wavein/wave_in.h"
#include "platform/widgets/event_pump.h"

// Lets tests drive a real instrument on a scripted device without a user. Ten-millisecond timers
// answer message boxes and wake the event waits, so a wait gets to check its deadline even when
// nothing else happens. AppFixture installs the device first, then builds the instrument on the
// current wave-input layer and binds its events before start-up; from there a test clicks,
// delivers frames and runs main-loop passes.
MessageBoxes::MessageBoxes() {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Copied before the click below, which closes the box.
    seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                    box->windowHandle() ? box->windowHandle()->transientParent() : nullptr});
    box->button(QMessageBox::Ok)->click();
  });
  timer_.start();
}

bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;  // bounds each wait, so the timeout is honoured when no event comes
  tick.start(10);
  while (!pred()) {
    // Looked at only after pred() fails, so a condition that already holds succeeds even with a
    // timeout of 0.
    if (clock.elapsed() > timeoutMs) return false;
    waitEvents();
  }
  return true;
}

void pumpFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  // The extra second leaves pred to end the wait: pumpFor(50) returns at about 50 ms, not at 1050.
  pumpUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

bool passUntil(Trazan& t, const std::function<bool()>& pred, int timeoutMs) {
  QTimer tick;  // a pass that sleeps until an event wakes at least this often
  tick.start(10);
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeoutMs) return false;
    mainLoopPass(t);
  }
  return true;
}

std::vector<int16_t> frames(const std::function<int16_t(int)>& left, const std::function<int16_t(int)>& right) {
  std::vector<int16_t> v(400);
  for (int i = 0; i < 200; ++i) {
    // Interleaved, left first: frame 3 fills v[6] and v[7].
    v[2 * i] = left(i);
    v[2 * i + 1] = right(i);
  }
  return v;
}

namespace {
class BoxReportingHost final : public ProgramHost {
 public:
  BoxReportingHost(Trazan& t, const MessageBoxes& boxes) : ProgramHost(t), t_(t), boxes_(boxes) {}
  [[noreturn]] void quitProgram() override {
    std::fprintf(stderr, "boxes: %zu, window %s\n", boxes_.seen.size(), t_.f1.isVisible() ? "shown" : "hidden");
    for (const auto& b : boxes_.seen) std::fprintf(stderr, "box: %s -- %s\n", b.title.c_str(), b.text.c_str());
    std::fflush(stderr);
    ::quitProgram(t_);
  }

 private:
  Trazan& t_;
  const MessageBoxes& boxes_;
};
}  // namespace

std::unique_ptr<CaptureHost> quitReportingBoxes(Trazan& t, const MessageBoxes& boxes) {
  auto host = std::make_unique<BoxReportingHost>(t, boxes);
  // A plain pointer: the caller owns the host and must keep it for as long as the instrument may
  // use it.
  t.capture.host = host.get();
  return host;
}

void AppFixture::SetUp() {
  device = &installScriptedDevice();
  boxes = std::make_unique<MessageBoxes>();
}

void AppFixture::TearDown() {
  // The order matters: the feeder's callback uses the device, the instrument points at the
  // reporting host, and that host refers to boxes, so each goes before what it uses.
  feeder_.reset();
  if (t) waveInClose(t->capture.hWaveIn);
  t.reset();
  reportingHost_.reset();
  boxes.reset();
  // A test that chose another input has no scripted device left.
  if (device) {
    EXPECT_EQ(device->openStreams(), 0) << "a test left the device open";
  }
}

void AppFixture::startUp() {
  t = std::make_unique<Trazan>(WaveInLayer::current());
  bindEvents(*t);
  ::startUp(*t);
}

void AppFixture::startUpReporting() {
  t = std::make_unique<Trazan>(WaveInLayer::current());
  bindEvents(*t);
  // Set before start-up, so that a quit during it is reported too.
  reportingHost_ = quitReportingBoxes(*t, *boxes);
  ::startUp(*t);
}

void AppFixture::run() {
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);
  ASSERT_TRUE(t->running);
}

void AppFixture::pass(const std::vector<int16_t>& interleaved) {
  // Delivered first, so that the pass finds the buffer waiting.
  ASSERT_TRUE(device->deliver(interleaved));
  mainLoopPass(*t);
}

void AppFixture::feed(std::vector<int16_t> interleaved) {
  // A second feed() replaces the first timer, and its frames with it.
  feeder_ = std::make_unique<QTimer>();
  feeder_->setInterval(5);
  QObject::connect(feeder_.get(), &QTimer::timeout, [this, v = std::move(interleaved)] { device->deliver(v); });
  feeder_->start();
}
