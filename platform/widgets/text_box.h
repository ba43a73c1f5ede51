// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/widgets/layout_units.h"
#include "platform/widgets/shift_state.h"

// Key codes of the key-down event, as the window toolkit numbers them.
namespace vk {
inline constexpr int16_t back = 8, tab = 9, enter = 13, shift = 16, control = 17, menu = 18, escape = 27,
                         space = 32, prior = 33, next = 34, end = 35, home = 36, left = 37, up = 38, right = 39,
                         down = 40, insert = 45, del = 46;
}

// One-line text box. Each key raises key-down (key code, shift state) before the key
// reaches the text, then key-press (character code) for keys that type a character,
// then the box edits as usual.
// The most characters a box holds: far more than any number it shows or takes (400 at
// most), and few enough that the toolkit's undo history of one paste stays small.
constexpr int textBoxLongest = 1024;

class TextBox : public QLineEdit {
 public:
  TextBox(QWidget* parent, std::string_view name, int index, std::string_view text, const TwipRect& r,
          std::string_view accessibleName);

  std::string textUtf8() const { return text().toStdString(); }
  // Replacing the text with the text it already has leaves the cursor alone; otherwise
  // the cursor keeps its place (at the end when it was at the end).
  void setTextUtf8(std::string_view text);

  std::function<void(int16_t keyCode, int16_t shift)> onKeyDown;
  std::function<void(int16_t keyAscii)> onKeyPress;

  int index() const { return index_; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int index_;
};

int16_t virtualKeyOf(const QKeyEvent& e);
