// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QVariant>

#include "platform/widgets/form.h"

namespace {
const char* const roleKey = "trazanAccessibleRole";

// A label without text says nothing; a screen reader would only announce it empty.
bool inTree(const QWidget* w) {
  if (w->isWindow()) return false;
  if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty() || !l->pixmap().isNull();
  return true;
}

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}

  QAccessible::Role role() const override {
    const auto* f = qobject_cast<const Form*>(widget());
    return f && f->isMainWindow() ? QAccessible::Window : QAccessible::Dialog;
  }
  QString text(QAccessible::Text t) const override {
    if (const auto* box = qobject_cast<const QMessageBox*>(widget()); box && t == QAccessible::Description)
      return box->text();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> c = shown();
    return index >= 0 && index < c.size() ? QAccessible::queryAccessibleInterface(c.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(shown().indexOf(static_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> shown() const {
    QList<QWidget*> c;
    for (QObject* o : widget()->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && inTree(w)) c.push_back(w);
    return c;
  }
};

QAccessibleInterface* describe(const QString& className, QObject* o) {
  if (!o || !o->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(o);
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

void setAccessibleRole(QWidget* w, QAccessible::Role role) { w->setProperty(roleKey, static_cast<int>(role)); }
