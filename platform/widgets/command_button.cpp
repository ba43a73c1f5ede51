// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/command_button.h"

#include <QKeyEvent>

#include "platform/widgets/control_name.h"

CommandButton::CommandButton(QWidget* parent, std::string_view name, std::string_view caption, const TwipRect& r)
    : QPushButton(parent) {
  setObjectName(controlName(name));
  setCaption(caption);
  setAutoDefault(false);
  placeTwips(this, r);
  connect(this, &QPushButton::clicked, this, [this] {
    if (onClick) onClick();
  });
}

void CommandButton::setCaption(std::string_view caption) {
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  setText(text);
  setAccessibleName(text);
}

void CommandButton::keyPressEvent(QKeyEvent* e) {
  // Enter works the button that has the focus, as Space does and as the toolkit's own
  // dialog buttons do. (Qt's auto-default buttons would do it too, but tint the focused
  // button as a dialog's default one.)
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}
