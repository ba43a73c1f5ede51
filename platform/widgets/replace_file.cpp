// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
std::string reason(int error) { return std::strerror(error); }

// ".NAME.k3Xz9Q": hidden beside the file it becomes, and new, as mkstemp makes them.
std::string temporaryName(const std::string& name) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Never so early in a boot that the kernel has no randomness, but then the clock:
    // O_EXCL and the retries below keep a name that exists from being taken.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(now >> (6 * i));
  }
  std::string s = "." + name + ".";
  for (unsigned char r : random) s += letters[r % (sizeof letters - 1)];
  return s;
}
}  // namespace

std::string replaceFileAt(int folderFd, const std::string& name, std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temporary = temporaryName(name);
    // The umask applies to the mode, as to any file a program makes.
    fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return reason(errno);
  }
  if (fd < 0) return reason(EEXIST);
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return reason(error);
  }
  return {};
}

std::string replaceFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // O_PATH: a folder one may write into but not list is written into as before.
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return reason(errno);
  std::string why = replaceFileAt(folderFd, name, bytes);
  ::close(folderFd);
  return why;
}
