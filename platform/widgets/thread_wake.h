// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Runs a function on the thread that made this object, soon after another thread has
// called wake(): wakes that come before it runs are one. wake() never blocks nor
// allocates, so a computing thread can call it after each result.
class ThreadWake : public QObject {
 public:
  ThreadWake(QObject* parent, std::function<void()> onWake);
  ~ThreadWake() override;
  // Any thread.
  void wake();

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onWake_;
};
