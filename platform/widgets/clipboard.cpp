// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Offers both formats in one data object, because a second call to setMimeData would replace what
// the first had put there.
void copyToClipboard(const QImage& image, std::string_view text) {
  auto* data = new QMimeData;
  data->setImageData(image);
  data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  QGuiApplication::clipboard()->setMimeData(data);  // takes it
}
