// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/option_button.h"

// Builds a radio button whose caption is also its accessible name.
SSOption::SSOption(QWidget* frame, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : QRadioButton(frame), index_(index) {
  setObjectName(controlName(name, index));
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  setText(text);
  setAccessibleName(text);
  setAutoExclusive(true);
  placeTextControl(this, r);
  connect(this, &QRadioButton::toggled, this, [this](bool on) {
    // toggled also fires for the option losing the selection, with on false; dropping that leaves
    // one call per choice.
    if (on && onClick) onClick(vbTrue);
  });
}
