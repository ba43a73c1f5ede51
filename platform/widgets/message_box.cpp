// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "platform/widgets/dialog_owner.h"

namespace {
// A class of its own, so a screen reader is told of a dialog like the program's other
// windows rather than of the toolkit's alert.
class MessageBox : public QMessageBox {
  Q_OBJECT

 public:
  using QMessageBox::QMessageBox;
};

bool unattendedBoxes = false;

// Taken down at the event loop's next pass, not on the way out: after an error box the
// program ends at once, and a window taken down while memory is short can leave Qt's
// xcb backend waiting for ever on the X server.
struct DeleteLater {
  void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

void setMessageBoxesUnattended(bool unattended) { unattendedBoxes = unattended; }

void messageBox(std::string_view text, std::string_view title) {
  if (unattendedBoxes) {
    std::fprintf(stderr, "trazan: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return;
  }
  const std::unique_ptr<MessageBox, DeleteLater> box(
      new MessageBox(QMessageBox::Warning, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                     dialogOwner()));
  box->setObjectName(QStringLiteral("messageBox"));
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
}

#include "message_box.moc"
