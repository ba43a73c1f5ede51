// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMessageBox>

void messageBox(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("messageBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
