// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/label.h"

#include <QMouseEvent>

#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"

// A plain-text label that takes its wrapping, alignment and colours once, at construction. Later
// text changes go through setCaption(), which the constructor also uses, and a left double-click
// runs onDblClick before QLabel's own handling.
Label::Label(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r,
             const LabelLook& look)
    : QLabel(parent), index_(index) {
  setObjectName(controlName(name, index));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(look.centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  QPalette p = palette();
  if (look.foreColour) p.setColor(QPalette::WindowText, toQColor(*look.foreColour));
  if (look.backColour) p.setColor(QPalette::Window, toQColor(*look.backColour));
  setPalette(p);
  // Without a back colour the label fills nothing, so its container shows through.
  setAutoFillBackground(look.backColour.has_value());
  setCaption(caption);
  placeTwips(this, r);
}

void Label::setCaption(std::string_view caption) {
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  // Setting the same caption again stops here, before any new layout or accessibility update.
  if (text == this->text()) return;
  setText(text);
  setAccessibleName(text);
}

void Label::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onDblClick) onDblClick();
  QLabel::mouseDoubleClickEvent(e);
}
