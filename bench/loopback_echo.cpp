// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under the command socket's cost: a bare server on the loopback that answers
// each line with one fixed reply, with nothing but poll, recv and send, as the program
// does for a query. What it costs at a client's pace is what the kernel charges for
// the round trips themselves (waking it, and its reply waking the client).
//   trazan_loopback_echo        prints "port N", then serves one client until it goes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("port %d\n", ntohs(at.sin_port));
  std::fflush(stdout);
  const int client = ::accept(listener, nullptr, nullptr);
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  static const char reply[] = "\"F=440hz\",\"VM= 4.0v\",\"Vm= -4.0v\"\n";
  char buf[4096];
  for (;;) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) continue;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == '\n') ::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
  }
}
