// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpi_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>

#include "remote/peer_owner.h"
#include "remote/scpi_error.h"

struct ScpiServer::Client {
  QTcpSocket* socket = nullptr;
  std::unique_ptr<RemoteSession> session;
  scpi::LineFramer framer;
  std::string unread;         // taken from the socket, not yet framed
  bool peerGone = false;      // what it sent before it went is still served
  bool gone = false;          // to be let go of
  explicit Client(std::size_t longest) : framer(longest) {}
};

namespace {

// What Qt reads ahead from a client: enough for a turn's lines, little enough that a
// client sending without pause waits in its own socket, not in our memory.
constexpr qint64 readAhead = 16 * 1024;
constexpr qint64 chunk = 4096;
// How long a refused client has to read why, and how many may be reading it at once.
constexpr int lingerMs = 2000;
constexpr int maxRefused = 128;

scpi::Endpoint endpointOf(const QHostAddress& a, quint16 port) {
  scpi::Endpoint e;
  e.port = port;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 v = a.toIPv4Address();
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    std::memcpy(e.address.data(), bytes, 4);
  } else {
    e.v6 = true;
    const Q_IPV6ADDR v = a.toIPv6Address();
    std::memcpy(e.address.data(), v.c, 16);
  }
  return e;
}

// Why a client may not be served; empty when it may. Over the loopback the other end
// is a process of this machine, whose owner the kernel knows.
std::string peerRefusal(const QTcpSocket& s) {
  const QHostAddress peer = s.peerAddress();
  bool mapped = false;
  const QHostAddress plain(peer.toIPv4Address(&mapped));
  if (!peer.isLoopback() && !(mapped && plain.isLoopback())) return {};
  const std::optional<uid_t> owner =
      scpi::peerOwner(endpointOf(peer, s.peerPort()), endpointOf(s.localAddress(), s.localPort()));
  if (!owner) return "the connection's owner cannot be told";
  if (*owner != ::getuid()) return "only the user who started Trazan may drive it";
  return {};
}

}  // namespace

ScpiServer::ScpiServer(MakeSession make, ServerLimits limits) : make_(std::move(make)), limits_(limits) {
  again_.setSingleShot(true);
  again_.setInterval(0);
  connect(&again_, &QTimer::timeout, this, [this] { serve(); });
}

ScpiServer::~ScpiServer() {
  for (auto& c : clients_) {
    QObject::disconnect(c->socket, nullptr, this, nullptr);  // its last words go nowhere
    delete c->socket;
  }
}

bool ScpiServer::listen(std::span<const QHostAddress> addresses, quint16 port, std::string& why,
                        std::string& skipped) {
  for (const QHostAddress& a : addresses) {
    auto* server = new QTcpServer(this);
    if (!server->listen(a, port_ ? port_ : port)) {
      const std::string reason = a.toString().toStdString() + ": " + server->errorString().toStdString();
      delete server;
      if (servers_.empty()) {
        why = reason;
        return false;
      }
      skipped += (skipped.empty() ? "" : "; ") + reason;
      continue;
    }
    port_ = server->serverPort();
    connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    servers_.push_back(server);
  }
  return !servers_.empty();
}

std::vector<QHostAddress> ScpiServer::addresses() const {
  std::vector<QHostAddress> a;
  for (const QTcpServer* s : servers_) a.push_back(s->serverAddress());
  return a;
}

int ScpiServer::clients() const {
  int n = 0;
  for (const auto& c : clients_) n += c->gone ? 0 : 1;
  return n;
}

void ScpiServer::refuse(QTcpSocket* socket, std::string_view why) {
  socket->setParent(this);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  if (refused_ >= maxRefused) {
    // A flood of connections: no word for each, no time spent on it.
    socket->abort();
    return;
  }
  ++refused_;
  connect(socket, &QObject::destroyed, this, [this] { --refused_; });
  const std::string line = scpi::errorEntry({-310, std::string(why)}) + "\n";
  socket->write(line.data(), static_cast<qint64>(line.size()));
  socket->flush();
  // Closed with what the client sent still unread, the socket would be reset, and the
  // reset can overtake the line: say it, end our side, and read to the client's end.
  ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
  connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
  QTimer::singleShot(lingerMs, socket, [socket] { socket->abort(); });
}

void ScpiServer::accept(QTcpServer* server) {
  while (QTcpSocket* socket = server->nextPendingConnection()) {
    if (const std::string why = peerRefusal(*socket); !why.empty()) {
      refuse(socket, why);
      continue;
    }
    if (clients() >= limits_.clients) {
      refuse(socket, std::to_string(limits_.clients) + " clients at most are served at once");
      continue;
    }
    auto client = std::make_unique<Client>(limits_.line);
    Client* c = client.get();
    c->socket = socket;
    c->session = make_();
    socket->setParent(nullptr);  // let go of by sweep(), never under a session's feet
    socket->setReadBufferSize(readAhead);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The kernel's share of the replies waiting, kept near ours.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, static_cast<int>(limits_.output));
    clients_.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this] { serve(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, c] {
      c->peerGone = true;
      serve();
    });
    // A connection already closed by its peer says so before this connects.
    if (socket->state() != QAbstractSocket::ConnectedState) c->peerGone = true;
  }
  serve();
}

bool ScpiServer::serveLine(Client& c) {
  for (;;) {
    if (c.unread.empty()) {
      if (c.socket->bytesAvailable() <= 0) return false;
      char buf[chunk];
      const qint64 n = c.socket->read(buf, chunk);
      if (n <= 0) return false;
      c.unread.assign(buf, static_cast<std::size_t>(n));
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

void ScpiServer::reply(Client& c, const std::string& text) {
  if (c.gone || c.peerGone || c.socket->state() != QAbstractSocket::ConnectedState) return;
  c.socket->write(text.data(), static_cast<qint64>(text.size()));
  c.socket->flush();  // now, not at the loop's next turn: the reply is what the client waits for
  if (static_cast<std::size_t>(c.socket->bytesToWrite()) > limits_.output) {
    // It has stopped reading: whatever it asks next would pile up too.
    c.gone = true;
    c.socket->abort();
  }
}

void ScpiServer::serve() {
  // A session's handler may pump events, and this with them: the turn in progress
  // serves what arrives meanwhile.
  if (serving_) return;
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
      } else if (c.peerGone) {
        c.gone = true;
      }
    }
  }
  serving_ = false;
  if (more) again_.start();
  sweep();
}

void ScpiServer::sweep() {
  std::erase_if(clients_, [this](const std::unique_ptr<Client>& c) {
    if (!c->gone) return false;
    // Nothing it says from now on reaches the client let go of; and from a slot of its
    // own the socket may not be deleted at once.
    QObject::disconnect(c->socket, nullptr, this, nullptr);
    c->socket->deleteLater();
    return true;
  });
}
