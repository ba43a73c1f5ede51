// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRadioButton>
#include <functional>
#include <string_view>

#include "platform/widgets/units.h"
#include "platform/widgets/vb_bool.h"

// 3-D option button. The options directly inside one frame form one exclusive group;
// the click event is raised for the option that becomes selected, by the user or by code.
class SSOption : public QRadioButton {
 public:
  SSOption(QWidget* frame, std::string_view name, int index, std::string_view caption, const TwipRect& r);

  VbBool value() const { return toVb(isChecked()); }
  void setValue(VbBool v) { setChecked(v != 0); }
  int index() const { return index_; }

  std::function<void(VbBool)> onClick;

 private:
  int index_;
};
