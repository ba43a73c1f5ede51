// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one folder that remote commands may write into, held open from the start. A
// command names a file in it, never a path: a name with "/" or "..", and a name that is
// already a symbolic link or anything but a plain file, is refused, and what is
// written goes through the folder's own descriptor.
#include <string>
#include <string_view>

class ListenFolder {
 public:
  ListenFolder() = default;
  ~ListenFolder();
  ListenFolder(const ListenFolder&) = delete;
  ListenFolder& operator=(const ListenFolder&) = delete;

  // Opens the folder at path; false, with the system's reason, when it cannot be.
  bool open(const std::string& path, std::string& why);
  int fd() const { return fd_; }
  // The folder's own path, its links resolved, as it was opened.
  const std::string& path() const { return path_; }

  // Why name may not be written here; empty when it may.
  std::string refusal(std::string_view name) const;

 private:
  int fd_ = -1;
  std::string path_;
};
