// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace {
void runDeferredDeletes() {
  // The main loop runs outside any exec(), where Qt would otherwise keep objects
  // scheduled for deletion forever.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
