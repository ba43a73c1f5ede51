// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPushButton>
#include <functional>
#include <string_view>

#include "platform/widgets/layout_units.h"

// Push button whose clicks, by mouse, Space or Enter, all reach onClick if it is set, and whose
// caption doubles as its accessible name.
class CommandButton : public QPushButton {
 public:
  CommandButton(QWidget* parent, std::string_view name, std::string_view caption, const TwipRect& r);

  void setCaption(std::string_view caption);
  std::string caption() const { return text().toStdString(); }

  std::function<void()> onClick;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};
