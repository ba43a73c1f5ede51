// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/dialog_owner.h"

#include <QApplication>

#include "platform/widgets/form.h"

QWidget* dialogOwner() {
  if (QWidget* front = QApplication::activeModalWidget(); front && front->isVisible()) return front->window();
  // A window of the program's own beside the main one (the spectrum's) when the user
  // works in it: its box opens there, not over the main window.
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (const auto* f = qobject_cast<Form*>(w); f && f->isMainWindow() && f->isVisible()) return w;
  return nullptr;
}
