// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/command_button.h"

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
