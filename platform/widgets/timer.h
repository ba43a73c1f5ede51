// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QTimer>
#include <functional>
#include <string_view>

// Periodic tick with no visible presence.
class Timer : public QTimer {
 public:
  Timer(QObject* parent, std::string_view name, int intervalMs, bool enabled);
  std::function<void()> onTick;
};
