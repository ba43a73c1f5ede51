// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/check_box.h"

// Sets up the control's indexed name, its caption, which is also its accessible name, and its
// place.
SSCheck::SSCheck(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : QCheckBox(parent), index_(index) {
  setObjectName(controlName(name, index));
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  setText(text);
  setAccessibleName(text);
  placeTextControl(this, r);
  // Unlike clicked, toggled also fires when code changes the state.
  connect(this, &QCheckBox::toggled, this, [this](bool on) {
    if (onClick) onClick(toVb(on));
  });
}
