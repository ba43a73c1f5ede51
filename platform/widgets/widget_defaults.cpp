// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/widget_defaults.h"

#include <QApplication>
#include <QPixmapCache>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/classic_style.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/qt_french.h"

void initWidgetDefaults() {
  QApplication::setStyle(new ClassicStyle);
  // The style would keep its controls' pictures in Qt's pixmap cache under keys that
  // name their size and palette, so each new size of a window, and each window opened,
  // adds new ones. Qt 6.4 keeps every key it was given, pictures evicted or cleared
  // included (about 200 bytes each), so no limit or clearing bounds it: nothing is kept,
  // and the controls are drawn afresh each time (a few small gradients).
  QPixmapCache::setCacheLimit(0);
  // The forms set their own font and colours; this font is for the message boxes,
  // which otherwise follow the desktop as its own dialogs do.
  QApplication::setFont(dialogFont());
  installAccessibility();
  installQtFrench();
}
