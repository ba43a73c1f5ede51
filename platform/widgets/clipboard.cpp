// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Fills one mime object with the image and the same CSV bytes twice, decoded and raw.
void copyToClipboard(const QImage& image, std::string_view csv) {
  auto* data = new QMimeData;
  data->setImageData(image);
  // Copied with its length, since pastes come after csv may be gone.
  const QByteArray bytes(csv.data(), static_cast<qsizetype>(csv.size()));
  data->setText(QString::fromUtf8(bytes));
  data->setData(QStringLiteral("text/csv"), bytes);
  QGuiApplication::clipboard()->setMimeData(data);  // takes it
}
