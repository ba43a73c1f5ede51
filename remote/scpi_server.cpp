// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpi_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "remote/peer_owner.h"
#include "remote/scpi_error.h"

struct ScpiServer::Client {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> readable, writable;
  std::unique_ptr<RemoteSession> session;
  scpi::LineFramer framer;
  std::string unread;     // read from the socket, not yet framed
  std::string out;        // replies the kernel has not taken yet
  bool peerDone = false;  // it sends nothing more; what it sent before is still served
  bool drained = false;   // the kernel held no more than the last read took, until the
                          // notifier says otherwise: no read that would find nothing
  bool gone = false;      // to be let go of
  bool reset = false;     // let go of at once, unread replies and all
  explicit Client(std::size_t longest) : framer(longest) {}
};

namespace {

constexpr std::size_t chunk = 4096;
// How long a refused client has to read why, and how many may be reading it at once.
constexpr int lingerMs = 2000;
constexpr int maxRefused = 128;

// A listening socket on address at port, or -1 with why.
int listening(const std::string& address, uint16_t port, std::string& why) {
  sockaddr_storage at{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&at);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&at);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    size = sizeof *v6;
  } else {
    why = "not an IP address";
    return -1;
  }
  const int fd = ::socket(at.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  // IPv6 only on an IPv6 address, so that 127.0.0.1 and ::1 share a port; a port left
  // in TIME_WAIT by the last run is taken again.
  if (fd < 0 || (at.ss_family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd, 16) != 0) {
    why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t portOf(int fd) {
  sockaddr_storage at{};
  socklen_t size = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  return ntohs(at.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&at)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&at)->sin6_port);
}

std::optional<scpi::Endpoint> endpoint(int fd, bool peer) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if ((peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
            : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n)) != 0)
    return std::nullopt;
  scpi::Endpoint e;
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    std::memcpy(e.address.data(), &v4->sin_addr, 4);
    e.port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    e.v6 = true;
    std::memcpy(e.address.data(), &v6->sin6_addr, 16);
    e.port = ntohs(v6->sin6_port);
  } else {
    return std::nullopt;
  }
  return scpi::plainEndpoint(e);
}

// Why a client may not be served; empty when it may. Over the loopback the other end
// is a process of this machine, whose owner the kernel knows.
std::string peerRefusal(int fd) {
  const std::optional<scpi::Endpoint> peer = endpoint(fd, true), local = endpoint(fd, false);
  if (!peer || !local) return "the connection's ends cannot be told";
  if (!scpi::loopback(*peer)) return {};
  const std::optional<uid_t> owner = scpi::peerOwner(*peer, *local);
  if (!owner) return "the connection's owner cannot be told";
  if (*owner != ::getuid()) return "only the user who started Trazan may drive it";
  return {};
}

// Ends the connection; with reset, at once, whatever the kernel still holds of it.
void closeSocket(int fd, bool reset) {
  if (reset) {
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  ::close(fd);
}

}  // namespace

struct ScpiServer::Listener {
  int fd = -1;
  std::string address;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer rest;  // out of descriptors: a while before trying again
  ~Listener() {
    notifier.reset();
    ::close(fd);
  }
};

// A client refused: told why, then read to its end, or for a while, and closed.
class ScpiServer::Refusal final : public QObject {
 public:
  Refusal(ScpiServer* server, int fd)
      : QObject(server), server_(*server), fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    ++server_.refused_;
    connect(&notifier_, &QSocketNotifier::activated, this, [this] {
      char buf[chunk];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) end();
    });
    QTimer::singleShot(lingerMs, this, [this] { end(); });
  }
  ~Refusal() override { close(); }

 private:
  void end() {
    close();
    deleteLater();
  }
  void close() {
    if (fd_ < 0) return;
    notifier_.setEnabled(false);
    closeSocket(fd_, false);
    fd_ = -1;
    --server_.refused_;
  }
  ScpiServer& server_;
  int fd_;
  QSocketNotifier notifier_;
};

ScpiServer::ScpiServer(MakeSession make, ServerLimits limits) : make_(std::move(make)), limits_(limits) {
  again_.setSingleShot(true);
  again_.setInterval(0);
  connect(&again_, &QTimer::timeout, this, [this] { serve(); });
}

ScpiServer::~ScpiServer() {
  // Before the count they keep goes.
  const QObjectList kids = children();
  for (QObject* child : kids)
    if (auto* r = dynamic_cast<Refusal*>(child)) delete r;
  for (auto& c : clients_) {
    c->readable.reset();
    c->writable.reset();
    closeSocket(c->fd, c->reset);
  }
}

bool ScpiServer::listen(std::span<const std::string> addresses, uint16_t port, std::string& why,
                        std::string& skipped) {
  for (const std::string& a : addresses) {
    std::string reason;
    const int fd = listening(a, port_ ? port_ : port, reason);
    if (fd < 0) {
      if (listeners_.empty()) {
        why = a + ": " + reason;
        return false;
      }
      skipped += (skipped.empty() ? "" : "; ") + a + ": " + reason;
      continue;
    }
    auto l = std::make_unique<Listener>();
    l->fd = fd;
    l->address = a;
    l->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    l->rest.setSingleShot(true);
    l->rest.setInterval(200);
    Listener* at = l.get();
    connect(l->notifier.get(), &QSocketNotifier::activated, this, [this, at] { acceptAll(*at); });
    connect(&l->rest, &QTimer::timeout, this, [at] { at->notifier->setEnabled(true); });
    port_ = portOf(fd);
    listeners_.push_back(std::move(l));
  }
  return !listeners_.empty();
}

std::vector<std::string> ScpiServer::addresses() const {
  std::vector<std::string> a;
  for (const auto& l : listeners_) a.push_back(l->address);
  return a;
}

void ScpiServer::acceptAll(Listener& l) {
  for (;;) {
    const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      accept(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // The connection waits in the kernel's queue; a notifier left on would spin.
      l.notifier->setEnabled(false);
      l.rest.start();
    }
    return;
  }
}

int ScpiServer::clients() const {
  int n = 0;
  for (const auto& c : clients_) n += c->gone ? 0 : 1;
  return n;
}

void ScpiServer::hold(bool held) {
  held_ = held;
  if (!held_) serve();
}

void ScpiServer::accept(int fd) {
  if (const std::string why = peerRefusal(fd); !why.empty()) {
    refuse(fd, why);
    return;
  }
  if (clients() >= limits_.clients) {
    refuse(fd, std::to_string(limits_.clients) + " clients at most are served at once");
    return;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a reply is what the client waits for
  // The kernel's share of the replies waiting, kept near ours.
  const int sent = static_cast<int>(limits_.output);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sent, sizeof sent);
  auto client = std::make_unique<Client>(limits_.line);
  client->fd = fd;
  client->session = make_();
  client->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(client->readable.get(), &QSocketNotifier::activated, this, [this, c = client.get()] {
    c->drained = false;
    serve();
  });
  clients_.push_back(std::move(client));
  serve();
}

void ScpiServer::refuse(int fd, std::string_view why) {
  if (refused_ >= maxRefused) {
    closeSocket(fd, true);  // a flood of connections: no word for each, no time spent on it
    return;
  }
  const std::string line = scpi::errorEntry({-310, std::string(why)}) + "\n";
  (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  // Closed with what the client sent still unread, the socket would be reset, and the
  // reset can overtake the line: end our side, and read to the client's end.
  ::shutdown(fd, SHUT_WR);
  new Refusal(this, fd);
}

bool ScpiServer::serveLine(Client& c) {
  for (;;) {
    if (c.unread.empty()) {
      if (c.peerDone || c.drained) return false;
      char buf[chunk];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
      if (n <= 0) {
        c.peerDone = true;  // its end, or a reset: no more lines
        c.reset = n < 0;
        return false;
      }
      c.unread.assign(buf, static_cast<std::size_t>(n));
      c.drained = static_cast<std::size_t>(n) < sizeof buf;
    }
    std::size_t used = 0;
    const scpi::LineFramer::Got got = c.framer.take(c.unread, used);
    c.unread.erase(0, used);
    if (got == scpi::LineFramer::Got::more) continue;
    if (got == scpi::LineFramer::Got::overrun) {
      c.session->overrun();
      return true;
    }
    const std::string out = c.session->line(c.framer.line());
    if (!out.empty()) reply(c, out + "\n");
    return true;
  }
}

void ScpiServer::flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) {
      c.gone = c.reset = true;  // reset by its peer: nobody to answer
      c.out.clear();
      break;
    }
    c.out.erase(0, static_cast<std::size_t>(n));
  }
  // Watched for room only while replies wait.
  if (c.out.empty()) {
    if (c.writable) c.writable->setEnabled(false);
  } else if (!c.writable) {
    c.writable = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
    connect(c.writable.get(), &QSocketNotifier::activated, this, [this, &c] {
      flush(c);
      if (c.out.empty() && c.peerDone) serve();  // its last replies are out: let it go
    });
  } else {
    c.writable->setEnabled(true);
  }
}

void ScpiServer::reply(Client& c, std::string_view text) {
  if (c.gone) return;
  c.out.append(text);
  flush(c);
  if (c.out.size() > limits_.output) {
    // It has stopped reading: whatever it asks next would pile up too.
    c.gone = c.reset = true;
    c.out.clear();
  }
}

void ScpiServer::serve() {
  // A session's handler may pump events, and this with them: the turn in progress
  // serves what arrives meanwhile, and the clients that have something to say are not
  // watched until then, or their sockets would wake the loop over and over.
  if (serving_ || held_) {
    for (auto& c : clients_)
      if (c->readable) c->readable->setEnabled(false);
    return;
  }
  serving_ = true;
  int budget = limits_.linesPerTurn;
  bool more = true;
  while (more && budget > 0) {
    more = false;
    // By index: a client may connect while a line runs.
    for (std::size_t i = 0; i < clients_.size() && budget > 0; ++i) {
      Client& c = *clients_[i];
      if (c.gone) continue;
      if (serveLine(c)) {
        more = true;
        --budget;
      } else if (c.peerDone && c.unread.empty() && c.out.empty()) {
        c.gone = true;
      }
    }
  }
  serving_ = false;
  for (auto& c : clients_)
    if (c->readable && !c->gone && !c->peerDone) c->readable->setEnabled(true);
  // Lines already read wake nothing: their turn comes after the window's events.
  if (more) again_.start();
  sweep();
}

void ScpiServer::sweep() {
  std::erase_if(clients_, [](const std::unique_ptr<Client>& c) {
    if (!c->gone) return false;
    // The notifiers watch the descriptor no more before it is closed; one may be the
    // very one whose signal runs now, so it goes once that is done.
    for (std::unique_ptr<QSocketNotifier>* n : {&c->readable, &c->writable})
      if (*n) {
        (*n)->setEnabled(false);
        n->release()->deleteLater();
      }
    closeSocket(c->fd, c->reset);
    return true;
  });
}
