// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/screen_size.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/widgets/layout_units.h"

// Reads the primary screen's geometry afresh on each call, converting the sizes to twips and
// leaving the corner in pixels. With no primary screen the answers are zero.
double screenWidthTwips() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? pixelsToTwips(s->geometry().width()) : 0.0;
}

double screenHeightTwips() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? pixelsToTwips(s->geometry().height()) : 0.0;
}

QPoint screenTopLeft() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().topLeft() : QPoint(0, 0);
}
