// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCheckBox>
#include <QRadioButton>
#include <functional>
#include <string_view>

#include "platform/widgets/layout_units.h"
#include "platform/widgets/vb_bool.h"

class QAbstractButton;

// Name, caption, accessible name and place of a new check box or option button.
void setUpToggleButton(QAbstractButton* b, std::string_view name, int index, std::string_view caption,
                       const TwipRect& r);

// A 3-D button with a value, part of a group of controls by its index.
template <class QtButton>
class ToggleButton : public QtButton {
 public:
  ToggleButton(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r)
      : QtButton(parent), index_(index) {
    setUpToggleButton(this, name, index, caption, r);
  }

  VbBool value() const { return toVb(this->isChecked()); }
  void setValue(VbBool v) { this->setChecked(v != 0); }
  int index() const { return index_; }

  std::function<void(VbBool)> onClick;

 private:
  int index_;
};

// 3-D check box. The click event carries the new value and is raised whenever the
// value changes, by the user or by code.
class SSCheck : public ToggleButton<QCheckBox> {
 public:
  SSCheck(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r);
};

// 3-D option button. The options directly inside one frame form one exclusive group;
// the click event is raised for the option that becomes selected, by the user or by code.
// Tab enters a group at its selected option (at its first operable one while that one is
// greyed) and leaves it at the next; the arrows move within it, Left and Right in a
// group of one column as Up and Down do.
class SSOption : public ToggleButton<QRadioButton> {
 public:
  SSOption(QWidget* frame, std::string_view name, int index, std::string_view caption, const TwipRect& r);

 protected:
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};
