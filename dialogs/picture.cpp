// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/picture.h"

#include <QPainter>

#include "platform/widgets/accessibility.h"
#include "platform/widgets/control_name.h"

// Shows an image from the program's resources as a widget and hands out the shared dialog icon.
// The constructor loads the image once, and painting scales it to the widget's current size.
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
  // Built at the first call, not at program load, so the application object can exist by then.
  static const QIcon icon(QStringLiteral(":/dialogs/trazan.png"));
  return icon;
}
