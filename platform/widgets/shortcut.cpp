// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/shortcut.h"

#include <QKeySequence>
#include <QShortcut>
#include <QString>

// Turns UTF-8 strings into a window's shortcut and a control's tooltip.
void addWindowShortcut(QWidget& window, std::string_view keys, std::function<void()> action) {
  // Parented to the window, which deletes it.
  auto* s = new QShortcut(QKeySequence(QString::fromUtf8(keys.data(), static_cast<qsizetype>(keys.size()))), &window);
  s->setContext(Qt::WindowShortcut);
  // With window as context, the connection ends when the window does.
  QObject::connect(s, &QShortcut::activated, &window, std::move(action));
}

void setToolTipText(QWidget& w, std::string_view text) {
  w.setToolTip(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
