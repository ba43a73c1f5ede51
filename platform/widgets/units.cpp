// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/units.h"

#include <QColor>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <cmath>

#include "platform/widgets/classic_style.h"
#include "platform/widgets/fonts.h"

// Converts layout given in twips, 1440 to the inch, into pixels, places widgets by it, and sets
// the application's style, font and palette. The conversions in both directions use the primary
// screen's logical DPI, read at each call, or 96 without a screen. Text controls are placed like
// the others first and then grown if their text needs more height.
QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

double logicalDpi() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInchX() : 96.0;
}

int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0)); }

double pixelsToTwips(double pixels) { return pixels * 1440.0 / logicalDpi(); }

void placeTwips(QWidget* w, const TwipRect& r) {
  // Edges are rounded rather than sizes, so neighbours that share a twip edge share a pixel edge:
  // at 96 DPI, left 20 and width 20 run from 1 to 3, two pixels wide.
  const int x0 = twipsToPixels(r.left);
  const int y0 = twipsToPixels(r.top);
  const int x1 = twipsToPixels(r.left + r.width);
  const int y1 = twipsToPixels(r.top + r.height);
  w->setGeometry(x0, y0, x1 - x0, y1 - y0);
}

void placeTextControl(QWidget* w, const TwipRect& r) {
  placeTwips(w, r);
  const int need = w->sizeHint().height();
  const QRect g = w->geometry();
  // Grows about the middle: a height of 17 where 20 is needed moves up 1 and gains 2 below.
  if (g.height() < need) w->setGeometry(g.x(), g.y() - (need - g.height()) / 2, g.width(), need);
}

void initWidgetDefaults() {
  QApplication::setStyle(new ClassicStyle);
  QApplication::setFont(fontByName("MS Sans Serif", 8));
  // Greyed text that stays readable on the instrument's grey panels.
  QPalette p = QApplication::palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  QApplication::setPalette(p);
}

double screenWidthTwips() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? pixelsToTwips(s->geometry().width()) : 0.0;
}

double screenHeightTwips() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? pixelsToTwips(s->geometry().height()) : 0.0;
}

QString controlName(std::string_view name, int index) {
  QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Index 2 appends "(2)"; a negative index leaves the name bare.
  if (index >= 0) n += QStringLiteral("(%1)").arg(index);
  return n;
}

// Qt sets this attribute on a widget disabled in its own right, so one greyed only through its
// parent still counts as enabled.
bool ownEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
