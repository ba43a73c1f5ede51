// SPDX-License-Identifier: GPL-3.0-or-later
// An eventfd watched by the thread's event dispatcher: a write from any thread makes it
// readable, the dispatcher's poll returns, and the count it holds is read back to zero.
#include "platform/widgets/thread_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <system_error>

ThreadWake::ThreadWake(QObject* parent, std::function<void()> onWake)
    : QObject(parent), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), onWake_(std::move(onWake)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    uint64_t count = 0;
    // Non-blocking: nothing to read means another activation already took it.
    if (read(fd_, &count, sizeof count) != sizeof count) return;
    if (onWake_) onWake_();
  });
}

ThreadWake::~ThreadWake() {
  notifier_.reset();
  close(fd_);
}

void ThreadWake::wake() {
  const uint64_t one = 1;
  // Only a counter at its limit refuses, and then a wake is pending anyway.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}
