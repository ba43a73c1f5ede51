// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// Writes bytes to path as a whole or not at all: into a new file beside it, flushed to
// the disk, then renamed over path, so a failure (a folder not writable, a full disk)
// leaves whatever path held before. Empty on success, else the system's reason.
std::string replaceFile(const std::string& path, std::string_view bytes);
// The same for the file name in the folder open as folderFd: the new file and the
// rename go through that descriptor, so the name cannot lead anywhere else.
std::string replaceFileAt(int folderFd, const std::string& name, std::string_view bytes);
