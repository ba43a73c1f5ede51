// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/sound_server_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A connect that does not wait: a server that listens accepts at once or has a full
// backlog (EAGAIN); nobody listening is refused.
bool answers(const std::string& path) {
  sockaddr_un address{};
  // The size test keeps a byte for the terminating zero, which the copy below leaves to the zeroed
  // struct. With Linux's 108-byte sun_path, 107 characters is the longest path tried.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // errno means something only when connect failed, and close may change it, so the result is
  // settled before the descriptor goes.
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                  errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return ok;
}

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool pulseAnswers() {
  const std::string servers = variable("PULSE_SERVER");
  if (servers.empty()) {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && answers(runtime + "/pulse/native");
  }
  // A list of addresses, tried in turn by the client: "unix:/path", "/path", "tcp:host"…
  std::size_t at = 0;
  // For "unix:/a /b" the first pass takes 0 to 7 and resumes at 8; the last sets at past the size,
  // which ends the loop. Doubled spaces give empty entries, skipped below.
  while (at < servers.size()) {
    std::size_t end = servers.find(' ', at);
    if (end == std::string::npos) end = servers.size();
    std::string_view server(servers.data() + at, end - at);
    at = end + 1;
    if (server.empty()) continue;
    // Drops a leading "{...}": "{id}unix:/p" loses 4 characters. Without a closing brace, npos + 1
    // wraps to 0 and nothing is removed.
    if (server.starts_with("{")) server.remove_prefix(std::min(server.find('}') + 1, server.size()));
    if (server.starts_with("unix:")) server.remove_prefix(5);
    if (!server.starts_with("/")) return true;
    if (answers(std::string(server))) return true;
  }
  // A set PULSE_SERVER replaces the default socket, which is not tried even when no entry answers.
  return false;
}

bool pipewireAnswers() {
  std::string dir = variable("PIPEWIRE_RUNTIME_DIR");
  if (dir.empty()) dir = variable("XDG_RUNTIME_DIR");
  std::string remote = variable("PIPEWIRE_REMOTE");
  if (remote.empty()) remote = "pipewire-0";
  // An absolute remote needs no directory; a bare name is joined to one, and without any the
  // answer is no.
  if (remote.starts_with("/")) return answers(remote);
  return !dir.empty() && answers(dir + "/" + remote);
}

}  // namespace

bool soundServerAnswers() { return pulseAnswers() || pipewireAnswers(); }
