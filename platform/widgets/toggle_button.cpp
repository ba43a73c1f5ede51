// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/toggle_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <optional>
#include <vector>

#include "platform/widgets/control_name.h"
#include "platform/widgets/own_enabled.h"

namespace {
// Keeps one tab stop per group of options, as the toolkit does once the focus has been
// in the group, but from the start and following the selection: Tab into a group then
// lands on the selected row, so an arrow key moves from there rather than from the top.
void keepTabStop(QWidget* frame) {
  if (!frame) return;
  std::vector<SSOption*> options;
  for (QObject* o : frame->children())
    if (auto* option = dynamic_cast<SSOption*>(o)) options.push_back(option);
  SSOption* stop = nullptr;
  for (SSOption* o : options)
    if (o->isChecked() && ownEnabled(o)) stop = o;
  for (SSOption* o : options)
    if (!stop && ownEnabled(o)) stop = o;
  for (SSOption* o : options) {
    const Qt::FocusPolicy policy = o == stop || o->hasFocus() ? Qt::StrongFocus : Qt::ClickFocus;
    if (o->focusPolicy() != policy) o->setFocusPolicy(policy);
  }
}

// Whether the options of a frame stand in one column.
bool oneColumn(const QWidget* frame) {
  std::optional<int> x;
  for (const QObject* o : frame->children())
    if (const auto* option = dynamic_cast<const SSOption*>(o)) {
      if (x && *x != option->x()) return false;
      x = option->x();
    }
  return true;
}
}  // namespace

void setUpToggleButton(QAbstractButton* b, std::string_view name, int index, std::string_view caption,
                       const TwipRect& r) {
  b->setObjectName(controlName(name, index));
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  b->setText(text);
  b->setAccessibleName(text);
  placeTextControl(b, r);
}

SSCheck::SSCheck(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : ToggleButton(parent, name, index, caption, r) {
  connect(this, &QCheckBox::toggled, this, [this](bool on) {
    if (onClick) onClick(toVb(on));
  });
}

SSOption::SSOption(QWidget* frame, std::string_view name, int index, std::string_view caption, const TwipRect& r)
    : ToggleButton(frame, name, index, caption, r) {
  setAutoExclusive(true);
  connect(this, &QRadioButton::toggled, this, [this](bool on) {
    if (on) keepTabStop(parentWidget());
    if (on && onClick) onClick(vbTrue);
  });
  keepTabStop(frame);
}

void SSOption::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) keepTabStop(parentWidget());
  ToggleButton<QRadioButton>::changeEvent(e);
}

void SSOption::keyPressEvent(QKeyEvent* e) {
  // The toolkit moves Left and Right to the option nearest across, which among the rows
  // of a column of unequal widths is whichever's centre lies that way: rows away.
  const bool across = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
  if (across && parentWidget() && oneColumn(parentWidget())) {
    QKeyEvent down(e->type(), e->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down, e->modifiers(), e->text(),
                   e->isAutoRepeat(), static_cast<quint16>(e->count()));
    ToggleButton<QRadioButton>::keyPressEvent(&down);
    e->setAccepted(down.isAccepted());
    return;
  }
  ToggleButton<QRadioButton>::keyPressEvent(e);
}
