// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/message_box.h"

#include <QMessageBox>

#include "platform/widgets/dialog_owner.h"

namespace {
// A class of its own, so a screen reader is told of a dialog like the program's other
// windows rather than of the toolkit's alert.
class MessageBox : public QMessageBox {
  Q_OBJECT

 public:
  using QMessageBox::QMessageBox;
};
}  // namespace

void messageBox(std::string_view text, std::string_view title) {
  MessageBox box(QMessageBox::Warning, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                 QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                 dialogOwner());
  box.setObjectName(QStringLiteral("messageBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

#include "message_box.moc"
