// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/frame.h"

#include <QPainter>

#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"

SSFrame::SSFrame(QWidget* parent, std::string_view name, std::string_view caption, const TwipRect& r,
                 Rgb captionColour)
    : QGroupBox(parent), captionColour_(captionColour) {
  setObjectName(controlName(name));
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  setTitle(text);
  // Without it a frame inside a frame reads its parent's caption to a screen reader.
  setAccessibleName(text);
  placeTwips(this, r);
}

void SSFrame::paintEvent(QPaintEvent*) {
  // A classic etched frame with the caption over its top edge, in the caption's own
  // colour; the controls inside keep their normal text colour.
  QPainter p(this);
  const QFontMetrics fm(font());
  const int top = fm.height() / 2;
  const QRect box = rect().adjusted(0, top, -1, -1);
  const QColor dark = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
  p.setPen(dark);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.setPen(light);
  p.drawRect(box.adjusted(1, 1, 0, 0));
  const QString caption = title();
  if (caption.isEmpty()) return;
  const QRect textRect(4, 0, fm.horizontalAdvance(caption) + 2, fm.height());
  p.fillRect(textRect, palette().color(QPalette::Window));
  p.setPen(isEnabled() ? toQColor(captionColour_) : palette().color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(textRect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
}
