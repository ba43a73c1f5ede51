// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Writes a temporary file beside the target, syncs and closes it, then renames it over the target.
// One variable keeps the first error; once it is set, the steps left are skipped, except closing
// and removing the temporary file.
std::string reason(int error) { return std::strerror(error); }

// A mask can only be read by setting another, so it is put straight back.
mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}
}  // namespace

std::string replaceFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // In the same folder, because rename cannot cross file systems.
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return reason(errno);
  // As a file made by open() would be, not mkstemp's owner-only mode.
  int error = ::fchmod(fd, 0666 & ~currentUmask()) == 0 ? 0 : errno;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    // A write may take only part of the bytes; the next pass resumes after them.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return reason(error);
  }
  return {};
}
