// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCheckBox>
#include <functional>
#include <string_view>

#include "platform/widgets/units.h"
#include "platform/widgets/vb_bool.h"

// 3-D check box. The click event carries the new value and is raised whenever the
// value changes, by the user or by code.
class SSCheck : public QCheckBox {
 public:
  SSCheck(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r);

  VbBool value() const { return toVb(isChecked()); }
  void setValue(VbBool v) { setChecked(v != 0); }
  int index() const { return index_; }

  std::function<void(VbBool)> onClick;

 private:
  int index_;
};
