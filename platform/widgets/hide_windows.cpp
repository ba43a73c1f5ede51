// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/hide_windows.h"

#include <QApplication>
#include <QWidget>

void hideWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->hide();
  // The requests leave now, not at the event loop's next turn, which may come late.
  QGuiApplication::sync();
}
