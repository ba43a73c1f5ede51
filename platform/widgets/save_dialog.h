// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving what a window shows: the platform's save dialog, then the file written whole
// or not at all, and one box when it cannot be. Any window of the program saves
// through these.
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class UserFolder { pictures, music };

struct FileKind {
  std::string_view description;  // "Image PNG"
  std::string_view extension;    // "png", without the dot
};

// The user's folder of that kind (its home when the desktop names none).
std::string userFolder(UserFolder folder);

// The platform's save dialog, modal over parent, opening in folder with the name
// suggested; the first kind is the one a name without extension gets. The name chosen,
// or nothing when the user cancelled.
std::optional<std::string> askSaveName(QWidget& parent, std::string_view title, UserFolder folder,
                                       std::string_view suggested, std::span<const FileKind> kinds);

// Writes bytes whole to path (replaceFile); on failure one box naming the file and the
// system's reason. Whether the file was written.
bool writeOrTell(const std::string& path, std::string_view bytes);
// Box of a save that failed before anything was written.
void tellSaveFailed(const std::string& path, std::string_view reason);

// What a file of the name chosen holds; nothing, with why, when it cannot be made
// (an extension that names no format the window writes).
using MakeFile = std::function<std::optional<std::string>(const std::string& path, std::string& why)>;
// make's bytes for path written whole, or one box. Whether the file was written.
bool saveMadeFile(const std::string& path, const MakeFile& make);
// All of a window's Ctrl+S: the dialog, then saveMadeFile.
// Whether a file was written (false also when the user cancelled).
bool saveThroughDialog(QWidget& parent, std::string_view title, UserFolder folder, std::string_view suggested,
                       std::span<const FileKind> kinds, const MakeFile& make);

// The extension of a file name, lower case, without the dot; empty when none.
std::string extensionOf(std::string_view path);
