// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QProxyStyle>

// The toolkit's own style with the compact indicators of the classic 3-D controls, so
// that captions fit the narrow option and check boxes the windows were laid out with,
// and a dotted focus ring in the text's colour that shows at a glance on every
// background of the windows, once the keyboard has moved the focus.
class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle();
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};
