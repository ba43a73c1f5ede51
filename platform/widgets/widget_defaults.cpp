// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/widget_defaults.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/classic_style.h"
#include "platform/widgets/fonts.h"

void initWidgetDefaults() {
  QApplication::setStyle(new ClassicStyle);
  QApplication::setFont(fontByName("MS Sans Serif", 8));
  // Greyed text that stays readable on the instrument's grey panels.
  QPalette p = QApplication::palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  QApplication::setPalette(p);
  installAccessibility();
}
