// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <vector>

#include "platform/widgets/form.h"

namespace {
// Answers assistive tools that ask about the program's windows and controls. Qt passes each object
// it needs an interface for to describe, which returns a WindowAccessible for forms and message
// boxes, a plain widget interface for controls with a stored role, and null for the rest. A window
// numbers its children with printed lines first and controls after them, and child and
// indexOfChild must agree on that numbering. Interfaces for printed lines are made on demand and
// last until their window's interface is destroyed.
const char* const roleKey = "trazanAccessibleRole";

// A label without text says nothing; a screen reader would only announce it empty.
bool inTree(const QWidget* w) {
  // A child widget that is a window of its own, such as a dialog opened over its parent, is not
  // listed among the parent's controls.
  if (w->isWindow()) return false;
  if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty() || !l->pixmap().isNull();
  return true;
}

// One line a form printed: a static text, read in the window's order.
class PrintedLineAccessible : public QAccessibleInterface {
 public:
  PrintedLineAccessible(Form* form, int index) : form_(form), index_(index) {}

  // The guarded pointer turns null when the form is destroyed, and the form may come to hold fewer
  // lines than index_; text and rect then answer empty.
  bool isValid() const override { return form_ && index_ < form_->printedLineCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return form_ ? form_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(form_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = !form_ || !form_->isVisible();
    s.readOnly = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? form_->printedLine(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = form_->printedLineRect(index_);
    return {form_->mapToGlobal(r.topLeft()), r.size()};
  }
  int index() const { return index_; }
  const Form* form() const { return form_.data(); }

 private:
  QPointer<Form> form_;
  int index_;
};

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}
  ~WindowAccessible() override {
    // Printed lines have no QObject whose destruction would drop them from Qt's cache, so they
    // must be deleted here by id.
    for (QAccessible::Id id : lines_) QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::Role role() const override {
    const auto* f = qobject_cast<const Form*>(widget());
    return f && f->isMainWindow() ? QAccessible::Window : QAccessible::Dialog;
  }
  QString text(QAccessible::Text t) const override {
    if (const auto* box = qobject_cast<const QMessageBox*>(widget()); box && t == QAccessible::Description)
      return box->text();
    return QAccessibleWidget::text(t);
  }
  // The lines the window printed, top to bottom, then its controls.
  int childCount() const override { return lineCount() + static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    if (index < lineCount()) return line(index);
    const QList<QWidget*> c = shown();
    // With 3 lines and 2 controls, index 4 becomes 1, the second control; index 5 becomes 2 and
    // gives null.
    index -= lineCount();
    return index < c.size() ? QAccessible::queryAccessibleInterface(c.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // A printed line has no object to look up, so it is recognised by its type before the widget
    // test below would turn it away.
    if (const auto* l = dynamic_cast<const PrintedLineAccessible*>(child))
      return l->form() == widget() && l->isValid() ? l->index() : -1;
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    const qsizetype i = shown().indexOf(static_cast<QWidget*>(child->object()));
    return i < 0 ? -1 : lineCount() + static_cast<int>(i);
  }

 private:
  int lineCount() const {
    const auto* f = qobject_cast<const Form*>(widget());
    return f ? f->printedLineCount() : 0;
  }
  // Each line keeps one interface, so a screen reader finds the same object again.
  QAccessibleInterface* line(int index) const {
    while (static_cast<int>(lines_.size()) <= index) {
      auto* l = new PrintedLineAccessible(qobject_cast<Form*>(widget()), static_cast<int>(lines_.size()));
      lines_.push_back(QAccessible::registerAccessibleInterface(l));
    }
    return QAccessible::accessibleInterface(lines_[static_cast<std::size_t>(index)]);
  }

  // Built anew at each call, so a label whose text is emptied drops out and the controls after it
  // move up by one.
  QList<QWidget*> shown() const {
    QList<QWidget*> c;
    for (QObject* o : widget()->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && inTree(w)) c.push_back(w);
    return c;
  }

  mutable std::vector<QAccessible::Id> lines_;
};

QAccessibleInterface* describe(const QString& className, QObject* o) {
  if (!o || !o->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(o);
  // A message box is declined under the class name QMessageBox and accepted under another name of
  // its class chain, such as QDialog.
  if (qobject_cast<Form*>(o) || (qobject_cast<QMessageBox*>(o) && className != QLatin1String("QMessageBox")))
    return new WindowAccessible(w);
  if (const QVariant role = o->property(roleKey); role.isValid())
    return new QAccessibleWidget(w, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
}
}  // namespace

void installAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&describe);
}

// The role is read when the interface is built, so set it before a screen reader first asks about
// w.
void setAccessibleRole(QWidget* w, QAccessible::Role role) { w->setProperty(roleKey, static_cast<int>(role)); }
