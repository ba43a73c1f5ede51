// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/listen_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

ListenFolder::~ListenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool ListenFolder::open(const std::string& path, std::string& why) {
  // O_PATH needs no read permission on the folder; the descriptor only serves as the starting
  // point for calls such as fstatat.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) {
    // The reason is read before close(), which may change errno.
    why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // The folder held before is let go only once both steps have succeeded, so a failed open()
  // leaves it in use.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = resolved;
  std::free(resolved);
  return true;
}

std::string ListenFolder::refusal(std::string_view name) const {
  if (name.empty()) return "no file name";
  if (name.find('/') != std::string_view::npos) return "a name in the folder, not a path: no / in it";
  // Refused anywhere in the name, so "a..b" is too.
  if (name.find("..") != std::string_view::npos) return "no .. in a name";
  if (name.size() > NAME_MAX) return "a name of " + std::to_string(NAME_MAX) + " bytes at most";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "no control character in a name";
  struct stat st{};
  // The link itself is looked at, so one that points to nothing is still found and refused; a name
  // not there yet gives ENOENT and passes.
  if (::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link, which could lead out of the folder";
    if (!S_ISREG(st.st_mode)) return "not a plain file";
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  return {};
}
