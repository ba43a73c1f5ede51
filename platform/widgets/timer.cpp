// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/timer.h"

#include "platform/widgets/control_name.h"

// A coarse named timer whose timeout looks up onTick afresh, so the callback may be set after
// construction or left empty.
Timer::Timer(QObject* parent, std::string_view name, int intervalMs, bool enabled) : QTimer(parent) {
  setObjectName(controlName(name));
  setInterval(intervalMs);
  setTimerType(Qt::CoarseTimer);
  connect(this, &QTimer::timeout, this, [this] {
    if (onTick) onTick();
  });
  if (enabled) start();
}
