// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/toggle_button.h"

#include "platform/widgets/control_name.h"

void setUpToggleButton(QAbstractButton* b, std::string_view name, int index, std::string_view caption,
                       const TwipRect& r) {
  b->setObjectName(controlName(name, index));
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  b->setText(text);
  b->setAccessibleName(text);
  placeTextControl(b, r);
}

SSCheck::SSCheck(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : ToggleButton(parent, name, index, caption, r) {
  connect(this, &QCheckBox::toggled, this, [this](bool on) {
    if (onClick) onClick(toVb(on));
  });
}

SSOption::SSOption(QWidget* frame, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : ToggleButton(frame, name, index, caption, r) {
  setAutoExclusive(true);
  connect(this, &QRadioButton::toggled, this, [this](bool on) {
    if (on && onClick) onClick(vbTrue);
  });
}
