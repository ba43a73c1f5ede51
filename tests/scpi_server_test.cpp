// SPDX-License-Identifier: GPL-3.0-or-later
// The command socket's limits against real TCP clients on the loopback: a client past
// the limit gets a line and is closed, an overlong line is one overrun and the rest of
// it nothing, a client that never reads is dropped, a line's handler that pumps events
// runs to its end before anything that arrived meanwhile, clients that go mid-line or
// half-close cost nothing, and another user's process is refused.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "remote/peer_owner.h"
#include "remote/scpi_server.h"
#include "tests/support/app_fixture.h"

namespace {

// What the sessions did, in order, across clients.
std::vector<std::string> journal;

class EchoSession final : public RemoteSession {
 public:
  explicit EchoSession(int& overruns) : overruns_(overruns) {}
  std::string line(std::string_view text) override {
    journal.push_back(std::string(text));
    if (text == "slow") {
      pumpFor(300);  // as a time-base change waits for its buffer
      journal.push_back("slow done");
      return "done";
    }
    if (text == "big") return std::string(16 * 1024, 'b');
    return "echo:" + std::string(text);
  }
  void overrun() override { ++overruns_; }

 private:
  int& overruns_;
};

// A plain client socket: blocking to connect, read without waiting.
class Client {
 public:
  explicit Client(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // As much as the socket takes now; how much that was.
  std::size_t send(std::string_view bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  void sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = send(bytes);
      bytes.remove_prefix(n);
      if (n == 0) pumpFor(1);
    }
  }
  // The next line, pumping the server meanwhile; empty when none came.
  std::string line(int timeoutMs = 5000) {
    pumpUntil([this] { return read(), in_.find('\n') != std::string::npos || closed_; }, timeoutMs);
    const std::size_t lf = in_.find('\n');
    if (lf == std::string::npos) return {};
    std::string l = in_.substr(0, lf);
    in_.erase(0, lf + 1);
    return l;
  }
  // Whether the server has closed the connection.
  bool closedByServer(int timeoutMs = 5000) {
    pumpUntil([this] { return read(), closed_; }, timeoutMs);
    return closed_;
  }
  void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void read() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        in_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
      return;
    }
  }
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

class Server : public ::testing::Test {
 protected:
  void start(ServerLimits limits) {
    journal.clear();
    server = std::make_unique<ScpiServer>([this] { return std::make_unique<EchoSession>(overruns); }, limits);
    const std::string loopback[] = {"127.0.0.1", "::1"};
    std::string why, skipped;
    ASSERT_TRUE(server->listen(loopback, 0, why, skipped)) << why;
    port = server->port();
    ASSERT_NE(port, 0);
  }
  int overruns = 0;
  std::unique_ptr<ScpiServer> server;
  uint16_t port = 0;
};

TEST_F(Server, AClientPastTheLimitGetsALineAndIsClosed) {
  start({.clients = 2});
  Client a(port), b(port);
  a.send("one\n");
  b.send("two\n");
  EXPECT_EQ(a.line(), "echo:one");
  EXPECT_EQ(b.line(), "echo:two");
  Client c(port);
  EXPECT_EQ(c.line(), "-310,\"System error;2 clients at most are served at once\"");
  EXPECT_TRUE(c.closedByServer());
  a.close();
  ASSERT_TRUE(pumpUntil([&] { return server->clients() == 1; }));
  Client d(port);
  d.send("three\n");
  EXPECT_EQ(d.line(), "echo:three") << "a place freed is taken";
}

TEST_F(Server, AnOverlongLineIsOneOverrunAndNothingOfItRuns) {
  start({.line = 16});
  Client a(port);
  a.sendAll("0123456789abcdef\n");  // 16 bytes: the longest
  a.sendAll(std::string(1 << 20, 'x'));
  a.sendAll("tail of it\n*IDN?\r\n");
  EXPECT_EQ(a.line(), "echo:0123456789abcdef");
  EXPECT_EQ(a.line(), "echo:*IDN?");
  EXPECT_EQ(overruns, 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"0123456789abcdef", "*IDN?"}));
}

TEST_F(Server, AClientThatNeverReadsIsDroppedAndTheOthersAreServed) {
  start({.output = 64 * 1024});
  Client idle(port), other(port);
  // Asks for 16 KiB replies and never reads one.
  std::string asks;
  for (int i = 0; i < 2000; ++i) asks += "big\n";
  std::string_view rest = asks;
  ASSERT_TRUE(pumpUntil(
      [&] {
        rest.remove_prefix(idle.send(rest));
        return server->clients() == 1;
      },
      20000))
      << "still served after " << journal.size() << " replies";
  EXPECT_LT(journal.size(), 100u) << "dropped once its replies filled the buffers";
  other.send("still here\n");
  EXPECT_EQ(other.line(), "echo:still here");
}

// A handler that pumps events (as a time-base change does) runs whole: lines that
// arrive meanwhile, from it or another client, run after it, and a client that goes
// meanwhile is let go of once it is done.
TEST_F(Server, LinesArrivingWhileOneRunsWaitForItsEnd) {
  start({});
  Client a(port), b(port);
  {
    Client gone(port);
    ASSERT_TRUE(pumpUntil([&] { return server->clients() == 3; }));
    a.send("slow\n");
    ASSERT_TRUE(pumpUntil([] { return !journal.empty(); }));
    b.send("meanwhile\n");
    gone.send("slow\nnever seen");
    pumpFor(50);
  }
  EXPECT_EQ(a.line(), "done");
  EXPECT_EQ(b.line(), "echo:meanwhile");
  ASSERT_TRUE(pumpUntil([&] { return server->clients() == 2; }));
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[0], "slow");
  EXPECT_EQ(journal[1], "slow done") << "nothing ran inside the line running";
  for (const std::string& j : journal) EXPECT_NE(j, "never seen") << "a line without its end never runs";
}

TEST_F(Server, LinesWaitWhileTheServerIsHeld) {
  start({});
  server->hold(true);
  Client a(port);
  a.send("early\n");
  EXPECT_EQ(a.line(200), "") << "nothing runs before the program is ready";
  EXPECT_TRUE(journal.empty());
  server->hold(false);
  EXPECT_EQ(a.line(), "echo:early");
}

TEST_F(Server, AHalfClosedClientHasItsLinesServedAndItsPartialLineDropped) {
  start({});
  Client a(port);
  a.send("first\nsecond\npartial");
  a.shutdownWrite();
  Client b(port);
  b.send("b\n");
  EXPECT_EQ(b.line(), "echo:b");
  ASSERT_TRUE(pumpUntil([&] { return server->clients() == 1; }));
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "b"}));
  EXPECT_EQ(a.line(), "echo:first") << "its replies still reach it";
  EXPECT_EQ(a.line(), "echo:second");
  EXPECT_TRUE(a.closedByServer());
}

// The kernel tells the owner of the other end of a loopback connection, however the
// server's socket names its peer (IPv4, or IPv4 written as IPv6 by a dual-stack one).
TEST(PeerOwner, IsTheUserOfTheProcessAtTheOtherEnd) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t n = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  sockaddr_in near{};
  n = sizeof near;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&near), &n);

  const auto endpoint = [](const sockaddr_in& a) {
    scpi::Endpoint e;
    std::memcpy(e.address.data(), &a.sin_addr, 4);
    e.port = ntohs(a.sin_port);
    return e;
  };
  const scpi::Endpoint peer = endpoint(near), local = endpoint(at);
  EXPECT_EQ(scpi::peerOwner(peer, local), ::getuid());
  const auto mapped = [](scpi::Endpoint e) {
    scpi::Endpoint m{true, {}, e.port};
    m.address[10] = m.address[11] = 0xff;
    std::memcpy(m.address.data() + 12, e.address.data(), 4);
    return m;
  };
  EXPECT_EQ(scpi::peerOwner(mapped(peer), mapped(local)), ::getuid());
  scpi::Endpoint nobody = peer;
  nobody.port = static_cast<uint16_t>(peer.port ^ 1);
  EXPECT_EQ(scpi::peerOwner(nobody, local), std::nullopt);
  ::close(client);
  ::close(listener);
}

TEST_F(Server, OverTheLoopbackOnlyTheUserWhoStartedItIsServed) {
  start({});
  if (::getuid() != 0) GTEST_SKIP() << "another user's process needs root to make";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Nothing here but system calls: the parent has threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(3);
    (void)!::write(fd, "*IDN?\n", 6);
    char buf[256];
    ssize_t got = 0, n = 0;
    while ((n = ::read(fd, buf + got, sizeof buf - static_cast<std::size_t>(got))) > 0) got += n;
    (void)!::write(pipeFds[1], buf, static_cast<std::size_t>(got));
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char buf[256];
  const ssize_t got = ::read(pipeFds[0], buf, sizeof buf);
  ::close(pipeFds[0]);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            "-310,\"System error;only the user who started Trazan may drive it\"\n");
  EXPECT_TRUE(journal.empty()) << "nothing of it ran";
}

}  // namespace
