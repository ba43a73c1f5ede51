// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/layout_units.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

#include "platform/widgets/zoom.h"

namespace {
// Converts layout units to pixels and positions widgets by them. Placing a control stores its
// unrounded rectangle and text flag as widget properties, and placeAtZoom() reads them back, so
// repeated zooming adds up no rounding errors.
const char* const layoutKey = "trazanLayout";
const char* const textKey = "trazanTextControl";

int scaled(double twips, double s) { return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0 * s)); }

void place(QWidget* w, const TwipRect& r, bool text, double s, int originX, int originY) {
  const int x0 = scaled(r.left, s), y0 = scaled(r.top, s);
  // At 96 DPI and zoom 1, left 100 and width 100 give edges 7 and 13, so 6 pixels; a neighbour at
  // 200 starts at exactly 13.
  const int x1 = scaled(r.left + r.width, s), y1 = scaled(r.top + r.height, s);
  QRect g(originX + x0, originY + y0, x1 - x0, y1 - y0);
  if (text) {
    // The size hint depends on the font, so set the font before placing.
    const int need = w->sizeHint().height();
    if (g.height() < need) g = QRect(g.x(), g.y() - (need - g.height()) / 2, g.width(), need);
  }
  w->setGeometry(g);
}

void record(QWidget* w, const TwipRect& r, bool text) {
  w->setProperty(layoutKey, QRectF(r.left, r.top, r.width, r.height));
  w->setProperty(textKey, text);
  const WindowZoom z = windowZoomOf(w);
  // Only direct children of the window take the origin; deeper ones move with their container.
  place(w, r, text, z.factor, w->parentWidget() == w->window() ? z.originX : 0,
        w->parentWidget() == w->window() ? z.originY : 0);
}
}  // namespace

double logicalDpi() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInchX() : 96.0;
}

int twipsToPixels(double twips) { return scaled(twips, 1.0); }

double pixelsToTwips(double pixels) { return pixels * 1440.0 / logicalDpi(); }

void placeTwips(QWidget* w, const TwipRect& r) { record(w, r, false); }

void placeTextControl(QWidget* w, const TwipRect& r) { record(w, r, true); }

bool placeAtZoom(QWidget* w, double s, int originX, int originY) {
  const QVariant v = w->property(layoutKey);
  if (!v.isValid()) return false;
  const QRectF r = v.toRectF();
  place(w, {r.x(), r.y(), r.width(), r.height()}, w->property(textKey).toBool(), s, originX, originY);
  return true;
}
