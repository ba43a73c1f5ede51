// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/event_pump.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cstdint>
#include <ctime>

namespace {
void runDeferredDeletes() {
  // The main loop runs outside any exec(), where Qt would otherwise keep objects
  // scheduled for deletion forever.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pumping thread's wish to be woken. A wake that comes too early sets a timer the
// dispatcher watches instead, so the thread still wakes once, at the time it gave.
struct WakeWish {
  std::atomic<bool> wanted{false};
  std::atomic<int64_t> notBefore{0};  // CLOCK_MONOTONIC nanoseconds, steady_clock's
  int timer = -1;                     // set before the first wish, never closed
  QPointer<QSocketNotifier> notifier;
};
WakeWish wish;

int64_t nanosOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void watchTimer() {
  // Without a timer (no descriptor left) a wake that comes early wakes at once.
  if (wish.timer < 0) wish.timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wish.timer < 0 || wish.notifier || !QCoreApplication::instance()) return;
  wish.notifier = new QSocketNotifier(wish.timer, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(wish.notifier, &QSocketNotifier::activated, [] {
    uint64_t expirations = 0;
    // Non-blocking: nothing to read means the timer was set again meanwhile.
    [[maybe_unused]] const ssize_t n = read(wish.timer, &expirations, sizeof expirations);
  });
}
}  // namespace

void doEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  runDeferredDeletes();
}

void waitEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  runDeferredDeletes();
}

void wakeEventPump() {
  // A wake-up that arrives before the dispatcher blocks is kept, so a completion
  // signalled just before waitEvents() still ends that wait at once.
  if (QAbstractEventDispatcher* d = QCoreApplication::eventDispatcher()) d->wakeUp();
}

void wantWake(std::chrono::steady_clock::time_point notBefore) {
  watchTimer();
  wish.notBefore.store(nanosOf(notBefore), std::memory_order_relaxed);
  wish.wanted.store(true, std::memory_order_seq_cst);
}

void unwantWake() { wish.wanted.store(false, std::memory_order_relaxed); }

void wakeWhenWanted() {
  // The flags of the buffer just finished before the wish, as the pumping thread sets
  // the wish before it reads them: either it sees the buffer or this sees the wish.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!wish.wanted.load(std::memory_order_relaxed) || !wish.wanted.exchange(false, std::memory_order_acq_rel)) return;
  const int64_t at = wish.notBefore.load(std::memory_order_relaxed);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (wish.timer >= 0 && at > int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec) {
    const itimerspec when{{0, 0}, {static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)}};
    if (timerfd_settime(wish.timer, TFD_TIMER_ABSTIME, &when, nullptr) == 0) return;
  }
  wakeEventPump();
}
