// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/classic_style.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

#include "platform/widgets/zoom.h"

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // They grow with the window's zoom, as the captions beside them do.
  const auto zoomed = [widget](int pixels) {
    return static_cast<int>(std::lround(pixels * windowZoomOf(widget).factor));
  };
  switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight: return zoomed(12);
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing: return zoomed(3);
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

namespace {
// A dotted ring in the text's colour, a pixel in two, as thick as the window's zoom.
void drawFocusRing(const QStyleOption& option, QPainter& painter, const QWidget* widget, QPalette::ColorRole ink) {
  const int width = std::max(1, static_cast<int>(std::lround(windowZoomOf(widget).factor)));
  QPen pen(option.palette.color(ink), width);
  pen.setDashPattern({1, 1});  // in pen widths
  pen.setCapStyle(Qt::FlatCap);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const int inset = width / 2;
  painter.drawRect(option.rect.adjusted(inset, inset, -inset - 1, -inset - 1));
  painter.restore();
}

// As the toolkit does: no ring until the keyboard has moved the focus in the window.
bool showsFocus(const QStyleOption& option) {
  return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}
}  // namespace

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  if (element != PE_FrameFocusRect) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // Push buttons draw theirs below; the toolkit's own ring is a faint tint.
  if (qobject_cast<const QPushButton*>(widget) || !(option->state & State_KeyboardFocusChange)) return;
  drawFocusRing(*option, *painter, widget, QPalette::WindowText);
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !showsFocus(*option)) return;
  QStyleOption ring(*option);
  ring.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
  drawFocusRing(ring, *painter, widget, QPalette::ButtonText);
}
