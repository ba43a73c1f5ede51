// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_save.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Asks for a file name, settles its format by the extension and writes the bytes. askSavePath()
// completes the name so that saveFormatOf() recognises what it returns, unless it is empty;
// writeWhole() leaves an existing file untouched until commit().
struct Filter {
  const char* text;
  const char* extension;
};
constexpr Filter filters[] = {
    {"Image PNG (*.png)", "png"},
    {"Image SVG (*.svg)", "svg"},
    {"Tableau CSV (*.csv)", "csv"},
};
}  // namespace

std::optional<SaveFormat> saveFormatOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("png")) return SaveFormat::png;
  if (ext == QLatin1String("svg")) return SaveFormat::svg;
  if (ext == QLatin1String("csv")) return SaveFormat::csv;
  return std::nullopt;
}

QString askSavePath(QWidget* parent, const QString& title, const QString& suggested) {
  QStringList list;
  for (const Filter& f : filters) list << QString::fromUtf8(f.text);
  QString chosen = list.front();
  QString path = QFileDialog::getSaveFileName(parent, title, suggested, list.join(QStringLiteral(";;")), &chosen);
  // An unknown extension is kept and added to: "a.txt" with the PNG filter becomes "a.txt.png".
  if (path.isEmpty() || saveFormatOf(path)) return path;
  for (const Filter& f : filters)
    if (chosen == QString::fromUtf8(f.text)) return path + QLatin1Char('.') + QString::fromUtf8(f.extension);
  return path + QStringLiteral(".png");
}

std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // A short write counts as a failure. The reason is read before cancelling, and cancelling
  // discards the temporary file.
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}
