// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QGroupBox>
#include <string_view>

#include "platform/widgets/rgb.h"
#include "platform/widgets/layout_units.h"

// 3-D frame: a captioned panel whose caption has its own colour. While disabled,
// neither the frame nor anything inside it takes input.
class SSFrame : public QGroupBox {
 public:
  SSFrame(QWidget* parent, std::string_view name, std::string_view caption, const TwipRect& r,
          Rgb captionColour = {0, 0, 0});

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Rgb captionColour_;
};
