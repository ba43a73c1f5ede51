// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/dialog_owner.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace {
const char* const mainWindowKey = "trazanMainWindow";
}  // namespace

void markMainWindow(QWidget& w) { w.setProperty(mainWindowKey, true); }

bool isMainWindow(const QWidget* w) { return w && w->property(mainWindowKey).toBool(); }

QWidget* dialogOwner() {
  if (QWidget* front = QApplication::activeModalWidget(); front && front->isVisible()) return front->window();
  // A window of the program's own beside the main one (the spectrum's) when the user
  // works in it: its box opens there, not over the main window.
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isMainWindow(w) && w->isVisible()) return w;
  return nullptr;
}
