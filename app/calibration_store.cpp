// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/calibration_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/widgets/replace_file.h"

namespace {

// Finds, reads and rewrites the calibration file. Reading checks the file's kind and size, then
// hands the whole text to the parser; a refusal comes back as text in error. Keeping a calibration
// reads the file afresh, changes one input's entry, makes the folders and replaces the whole,
// stopping at the first step that fails so that a refused file is not overwritten. The home folder
// is HOME when absolute, else the one in the user's password entry.
std::string home() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  if (const passwd* p = getpwuid(getuid()); p && p->pw_dir && p->pw_dir[0] == '/') return p->pw_dir;
  return {};
}

// Each folder of the path that is missing, as the desktop's base directories want them:
// readable by the user alone.
std::string makeFolders(const std::string& file) {
  // The search starts past the leading slash and the file name is left out: /a/b/c.conf makes /a,
  // then /a/b. A folder already there gives EEXIST and is passed over.
  for (std::size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    const std::string folder = file.substr(0, at);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return folder + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace

std::optional<std::string> calibrationPath(std::string& why) {
  // The base directory only counts when absolute.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return std::string(x) + "/trazan/calibration.conf";
  const std::string h = home();
  if (h.empty()) {
    why = "no folder to keep it in: neither XDG_CONFIG_HOME nor HOME names one";
    return std::nullopt;
  }
  return h + "/.config/trazan/calibration.conf";
}

CalibrationFile readCalibrationFile(const std::string& path) {
  CalibrationFile f;
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The kind is checked afterwards on the open
  // descriptor, so what was checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    // A file that does not exist is no error: keepCalibration then starts from an empty book.
    f.present = error != ENOENT;
    if (f.present) f.error = std::strerror(error);
    return f;
  }
  f.present = true;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0) {
    f.error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    f.error = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > largestCalibrationFile) {
    f.error = "larger than " + std::to_string(largestCalibrationFile) + " bytes";
  } else {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        f.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > largestCalibrationFile) break;  // grown since fstat: parsing refuses it
    }
  }
  ::close(fd);
  if (!f.error.empty()) return f;
  CalibrationRead r = parseCalibration(text);
  if (!r.error.empty()) {
    f.error = (r.line > 0 ? "line " + std::to_string(r.line) + ": " : "") + r.error;
    return f;
  }
  f.book = std::move(r.book);
  return f;
}

std::string keepCalibration(const std::string& path, const std::string& input, const InputCalibration& c) {
  if (!inputNameAccepted(input)) return "the input's name cannot be kept in the file";
  CalibrationFile f = readCalibrationFile(path);
  if (!f.error.empty()) return path + " cannot be read (" + f.error + "): it is left as it is";
  if (c.calibrated())
    f.book[input] = c;
  else
    f.book.erase(input);
  if (std::string why = makeFolders(path); !why.empty()) return why;
  if (std::string why = replaceFile(path, calibrationText(f.book)); !why.empty()) return path + ": " + why;
  return {};
}
