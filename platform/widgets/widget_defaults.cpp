// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/widget_defaults.h"

#include <QApplication>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/classic_style.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/qt_french.h"

void initWidgetDefaults() {
  QApplication::setStyle(new ClassicStyle);
  // The forms set their own font and colours; this font is for the message boxes,
  // which otherwise follow the desktop as its own dialogs do.
  QApplication::setFont(dialogFont());
  installAccessibility();
  installQtFrench();
}
