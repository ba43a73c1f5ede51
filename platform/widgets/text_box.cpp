// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/text_box.h"

#include <QKeyEvent>

#include "platform/widgets/control_name.h"

TextBox::TextBox(QWidget* parent, std::string_view name, int index, std::string_view text, const TwipRect& r,
                 std::string_view accessibleName)
    : QLineEdit(parent), index_(index) {
  setObjectName(controlName(name, index));
  setAccessibleName(QString::fromUtf8(accessibleName.data(), static_cast<qsizetype>(accessibleName.size())));
  // The toolkit records each character inserted or removed for undo, and its record
  // keeps the room of the longest edit for as long as the box lives: pastes of the
  // window's own copy (its CSV, cut at the toolkit's 32767 characters) kept 0.7 MB.
  setMaxLength(textBoxLongest);
  QLineEdit::setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  setCursorPosition(0);
  placeTwips(this, r);
}

void TextBox::setTextUtf8(std::string_view text) {
  const QString next = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString now = QLineEdit::text();
  if (next == now) return;
  const int pos = cursorPosition();
  // Taken before setText moves the cursor: from the end of "12" it goes to the end of "1234",
  // while at 1 it stays at 1.
  const bool atEnd = pos >= now.size();
  QLineEdit::setText(next);
  setCursorPosition(atEnd ? static_cast<int>(next.size()) : std::min(pos, static_cast<int>(next.size())));
}

// Tries the contiguous ranges first, then the named keys, then the typed character; 0 means no
// code.
int16_t virtualKeyOf(const QKeyEvent& e) {
  const int k = e.key();
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<int16_t>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<int16_t>('A' + (k - Qt::Key_A));
  // F1 is 112, so F5 gives 116.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<int16_t>(112 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return vk::back;
    case Qt::Key_Tab: return vk::tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::enter;
    case Qt::Key_Shift: return vk::shift;
    case Qt::Key_Control: return vk::control;
    case Qt::Key_Alt: return vk::menu;
    case Qt::Key_Escape: return vk::escape;
    case Qt::Key_Space: return vk::space;
    case Qt::Key_PageUp: return vk::prior;
    case Qt::Key_PageDown: return vk::next;
    case Qt::Key_End: return vk::end;
    case Qt::Key_Home: return vk::home;
    case Qt::Key_Left: return vk::left;
    case Qt::Key_Up: return vk::up;
    case Qt::Key_Right: return vk::right;
    case Qt::Key_Down: return vk::down;
    case Qt::Key_Insert: return vk::insert;
    case Qt::Key_Delete: return vk::del;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Plus: return 187;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Percent: return '5';
    default: break;
  }
  // Other printable keys: the character's code, which is what the toolkit reports for
  // the keys of a plain keyboard layout.
  const QString t = e.text();
  // The limit keeps the code positive in 16 bits; upper case gives é and É one code.
  if (!t.isEmpty() && t.at(0).unicode() < 0x8000) return static_cast<int16_t>(t.at(0).toUpper().unicode());
  return 0;
}

void TextBox::keyPressEvent(QKeyEvent* e) {
  if (onKeyDown) {
    const int16_t code = virtualKeyOf(*e);
    if (code != 0) onKeyDown(code, shiftStateOf(e->modifiers()));
  }
  if (onKeyPress) {
    int16_t ascii = 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      ascii = vk::enter;
    } else if (e->key() == Qt::Key_Backspace) {
      ascii = vk::back;
    } else if (e->key() == Qt::Key_Escape) {
      ascii = vk::escape;
    } else if (!e->text().isEmpty()) {
      const char16_t c = e->text().at(0).unicode();
      if (c >= 32 && c < 0x8000) ascii = static_cast<int16_t>(c);
    }
    if (ascii != 0) onKeyPress(ascii);
  }
  QLineEdit::keyPressEvent(e);
  // Enter applies what was typed: the keys before it are no more to undo. The toolkit's
  // undo history would otherwise hold every key typed into the box for as long as the
  // program runs (setting the text clears it, but Enter leaves the text as typed).
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    const int at = cursorPosition();
    QLineEdit::setText(QLineEdit::text());
    setCursorPosition(at);
  }
}

bool TextBox::event(QEvent* e) {
  // Copy with nothing selected would copy nothing: the window's own copy key then works
  // here as it does on every other control.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->matches(QKeySequence::Copy) && !hasSelectedText()) {
      // Ignored yet returned as handled, so QLineEdit cannot claim the key and Qt goes on to look
      // for a shortcut.
      e->ignore();
      return true;
    }
  }
  return QLineEdit::event(e);
}
