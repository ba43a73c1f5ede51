// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/own_window.h"

#include <QWidget>

#include "dialogs/picture.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/window_palette.h"
#include "platform/widgets/zoom.h"

double dressOwnWindow(QWidget& w, const char* name, const char* title) {
  // A dialog of the main window's to the desktop (on X11 only a dialog is made its
  // transient, kept above it) and to a screen reader, but modeless, and resized,
  // maximised and minimised as any window.
  w.setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setAccessibleRole(&w, QAccessible::Dialog);
  w.setObjectName(QString::fromUtf8(name));
  w.setWindowTitle(QString::fromUtf8(title));
  w.setWindowIcon(dialogIcon());
  w.setPalette(windowPalette(defaultWindowColour()));
  const double zoom = mainWindowZoom();
  QFont f = dialogFont();
  f.setPointSizeF(f.pointSizeF() * zoom);
  w.setFont(f);
  return zoom;
}
