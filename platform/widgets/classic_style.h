// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QProxyStyle>

// The desktop's style with the compact indicators of the classic 3-D controls, so that
// captions fit the narrow option and check boxes the windows were laid out with.
class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle();
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};
