// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "platform/widgets/message_box.h"
#include "platform/widgets/replace_file.h"

namespace {
// A save runs as one chain: the dialog yields a path, the caller's MakeFile turns that path into
// bytes, and replaceFile puts them on the disk. Cancelling ends the chain silently, while a
// failure to make or write the bytes ends in tellSaveFailed's box and a false result.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// "Image PNG" with "png" gives "Image PNG (*.png)", the pattern form Qt's name filters expect.
QString filterOf(const FileKind& k) { return qs(k.description) + QStringLiteral(" (*.") + qs(k.extension) + ')'; }
}  // namespace

std::string userFolder(UserFolder folder) {
  const auto kind = folder == UserFolder::pictures ? QStandardPaths::PicturesLocation : QStandardPaths::MusicLocation;
  QString path = QStandardPaths::writableLocation(kind);
  // The desktop can name a folder that was never created, so existence is tested too.
  if (path.isEmpty() || !QDir(path).exists()) path = QDir::homePath();
  return path.toStdString();
}

std::optional<std::string> askSaveName(QWidget& parent, std::string_view title, UserFolder folder,
                                       std::string_view suggested, std::span<const FileKind> kinds) {
  QFileDialog dialog(&parent, qs(title), QString::fromStdString(userFolder(folder)));
  dialog.setObjectName(QStringLiteral("saveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::WindowModal);
  QStringList filters;
  for (const FileKind& k : kinds) filters << filterOf(k);
  dialog.setNameFilters(filters);
  // Set before the dialog runs, since filterSelected comes only once the user picks a kind.
  if (!kinds.empty()) dialog.setDefaultSuffix(qs(kinds.front().extension));
  // A name typed without extension takes the kind chosen in the list.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, kinds, filters](const QString& f) {
    // filters was built in the order of kinds, so one index serves both; kinds is only a view,
    // valid while exec() runs below.
    const qsizetype i = filters.indexOf(f);
    if (i >= 0) dialog.setDefaultSuffix(qs(kinds[static_cast<std::size_t>(i)].extension));
  });
  dialog.selectFile(qs(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void tellSaveFailed(const std::string& path, std::string_view reason) {
  messageBox("Impossible d'enregistrer « " + path + " » : " + std::string(reason), "Enregistrer");
}

bool writeOrTell(const std::string& path, std::string_view bytes) {
  const std::string reason = replaceFile(path, bytes);
  if (reason.empty()) return true;
  tellSaveFailed(path, reason);
  return false;
}

bool saveThroughDialog(QWidget& parent, std::string_view title, UserFolder folder, std::string_view suggested,
                       std::span<const FileKind> kinds, const MakeFile& make) {
  const std::optional<std::string> path = askSaveName(parent, title, folder, suggested, kinds);
  return path && saveMadeFile(*path, make);
}

bool saveMadeFile(const std::string& path, const MakeFile& make) {
  std::string why;
  // The bytes are made before the disk is touched, so a failure here leaves an existing file as it
  // was.
  const std::optional<std::string> bytes = make(path, why);
  if (!bytes) {
    tellSaveFailed(path, why);
    return false;
  }
  return writeOrTell(path, *bytes);
}

std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last dot of the name counts: "a.tar.GZ" gives "gz", while ".profile" and "dir.d/file"
  // give nothing.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}
