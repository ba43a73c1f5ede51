// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/classic_style.h"

#include <QStyleFactory>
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
