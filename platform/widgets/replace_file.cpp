// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {
// Writes a temporary file beside the target, syncs and closes it, then renames it over the target.
// One variable keeps the first error; once it is set, the steps left are skipped, except closing
// and removing the temporary file.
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

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a path names once its symbolic links are followed; a name that holds
// nothing yet is where a file would be made.
std::string follow(std::string path, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) error = reason(errno);
      return path;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = 0;
    while ((n = ::readlink(path.c_str(), to.data(), to.size())) >= static_cast<ssize_t>(to.size()))
      to.resize(2 * to.size());
    if (n < 0) {
      error = reason(errno);
      return path;
    }
    to.resize(static_cast<std::size_t>(n));
    path = to.starts_with('/') ? to : folderOf(path) + "/" + to;
  }
  error = reason(ELOOP);
  return path;
}

// What the name holds in the folder, not followed; nothing when it holds nothing.
std::optional<struct stat> statAt(int folderFd, const std::string& name, std::string& error) {
  struct stat st{};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
  if (errno != ENOENT) error = reason(errno);
  return std::nullopt;
}

std::string whyNot(int folderFd, const std::string& name, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "pas un fichier ordinaire";
  // Root may write anything, but a file nobody may write was made read-only on purpose.
  if ((st.st_mode & 0222) == 0) return "fichier en lecture seule";
  if (::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0) return reason(errno);
  return {};
}

// What the new file takes over from the one it replaces.
int keepOwnerAndMode(int fd, const struct stat& old) {
  // Only root may give a file away; a user keeps at least the group when a member of
  // it. Otherwise the new file is the user's own, with the old one's mode.
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const bool taken =
        ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  }
  return ::fchmod(fd, old.st_mode & 0777) == 0 ? 0 : errno;
}

// The rename lives in the folder: until the folder is on the disk, a stop could lose it.
int syncFolder(int folderFd) {
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder one may write into but not read cannot be opened to be synced; some file
  // systems cannot sync a folder and say so with EINVAL: nothing more to do for either.
  if (fd < 0) return errno == EACCES ? 0 : errno;
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

int openFolder(const std::string& folder) {
  // O_PATH: a folder one may write into but not list is written into as before.
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}
}  // namespace

std::string replaceFileAt(int folderFd, const std::string& name, std::string_view bytes) {
  std::string error;
  const std::optional<struct stat> old = statAt(folderFd, name, error);
  if (!error.empty()) return error;
  if (old)
    if (std::string why = whyNot(folderFd, name, *old); !why.empty()) return why;
  std::string temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temporary = temporaryName(name);
    // The umask applies to the mode, as to any file a program makes.
    fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return reason(errno);
  }
  if (fd < 0) return reason(EEXIST);
  int status = old ? keepOwnerAndMode(fd, *old) : 0;
  for (std::size_t done = 0; status == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = errno;
    else done += static_cast<std::size_t>(n);
  }
  if (status == 0 && ::fsync(fd) != 0) status = errno;
  if (::close(fd) != 0 && status == 0) status = errno;
  if (status == 0 && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) status = errno;
  if (status != 0) {
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return reason(status);
  }
  if (const int e = syncFolder(folderFd); e != 0) return reason(e);
  return {};
}

std::string replaceFile(const std::string& path, std::string_view bytes) {
  std::string error;
  const std::string target = follow(path, error);
  if (!error.empty()) return error;
  const int folderFd = openFolder(folderOf(target));
  if (folderFd < 0) return reason(errno);
  std::string why = replaceFileAt(folderFd, nameOf(target), bytes);
  ::close(folderFd);
  return why;
}

std::string whyNotWritable(const std::string& path) {
  std::string error;
  const std::string target = follow(path, error);
  if (!error.empty()) return error;
  const int folderFd = openFolder(folderOf(target));
  // A folder that cannot be reached is said where the file is written.
  if (folderFd < 0) return {};
  const std::optional<struct stat> st = statAt(folderFd, nameOf(target), error);
  std::string why = !error.empty() ? error : st ? whyNot(folderFd, nameOf(target), *st) : std::string();
  ::close(folderFd);
  return why;
}
