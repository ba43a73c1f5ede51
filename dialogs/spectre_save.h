// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving what a window shows: the platform's save dialog, then the file written whole or
// not at all (a temporary file beside it, renamed over it once complete).
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <optional>

enum class SaveFormat { png, svg, csv };

// By the file name's extension, whatever its case.
std::optional<SaveFormat> saveFormatOf(const QString& path);

// Where to save, asked with the platform's dialog; empty when the user cancelled. A name
// typed without an extension gets the chosen filter's.
QString askSavePath(QWidget* parent, const QString& title, const QString& suggested);

// The system's reason when the file could not be written.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes);
