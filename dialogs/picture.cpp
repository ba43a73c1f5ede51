// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/picture.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

namespace {
// The picture drawn pixel by pixel for 32 x 32, and the same drawing at the sizes a
// desktop shows icons at besides (title bars, task switchers, docks), so that none is
// scaled from 32.
QIcon drawnIcon() {
  QIcon icon(QStringLiteral(":/dialogs/trazan.png"));
  QSvgRenderer drawing(QStringLiteral(":/dialogs/trazan.svg"));
  for (int side : {16, 22, 24, 48, 64, 128}) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
}  // namespace

QIcon dialogIcon() {
  // One for the whole run: a window's icon goes into the pixmap cache under the icon's
  // own key, and an icon made afresh for each dialog would add its sizes there each time.
  static const QIcon icon = drawnIcon();
  return icon;
}
