// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/picture.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/control_name.h"

Picture::Picture(QWidget* parent, std::string_view name, const QString& resource, const TwipRect& r,
                 std::string_view shows)
    : QWidget(parent), image_(resource) {
  setObjectName(controlName(name));
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QString::fromUtf8(shows.data(), static_cast<qsizetype>(shows.size())));
  placeTwips(this, r);
}

void Picture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Squeezing thin lines needs filtering, or whole strokes drop out.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), image_);
}

QIcon dialogIcon() {
  static const QIcon icon(QStringLiteral(":/dialogs/trazan.png"));
  return icon;
}

Rgb defaultWindowColour() {
  const QColor c = QApplication::palette().color(QPalette::Window);
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
