// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command socket: TCP on the window thread's event loop, never waiting on a client.
// Each listening socket and each connection is a plain descriptor watched by one Qt
// notifier that stays on, read and written with non-blocking calls, so that a query
// costs one wake of the loop and its two calls. (Qt Network's sockets switch their
// notifiers on and off around each read and write, waking the loop twice more, and the
// library brings nine more into every run of the program, Kerberos and a proxy
// resolver among them.) Each client is a session of
// the program's; its complete lines are handed over in turn, a few at a time so that
// the window's own events come between, and each reply goes back as one line. The
// limits hold whatever a client sends or fails to read: a few clients at once (the
// next one gets a line saying why and is closed), lines of bounded length, and a
// client whose replies pile up unread is dropped. Over the loopback only the user who
// started the program is served.
//
// A session may run the window's own handlers, which may pump events (a time-base
// change waits for the buffer in progress): lines that arrive meanwhile, from any
// client, wait for it to return, and a client that goes meanwhile is let go after.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/line_framer.h"

class QSocketNotifier;

class RemoteSession {
 public:
  virtual ~RemoteSession() = default;
  // One complete line, without its line end: the reply, without its own; empty for none.
  virtual std::string line(std::string_view text) = 0;
  // A line ran past the longest allowed; nothing of it runs.
  virtual void overrun() = 0;
};

struct ServerLimits {
  int clients = 4;
  std::size_t line = 4096;          // bytes before the LF
  std::size_t output = 64 * 1024;   // replies waiting for a client to read them
  int linesPerTurn = 32;            // before the window's events have their turn
};

class ScpiServer : public QObject {
 public:
  using MakeSession = std::function<std::unique_ptr<RemoteSession>()>;
  explicit ScpiServer(MakeSession make, ServerLimits limits = {});
  ~ScpiServer() override;

  // Listens at port on each numeric IPv4 or IPv6 address (port 0: one the system
  // chooses, the same on all). A first address that cannot be listened on is a
  // failure, with why; a later one is left out, with why in skipped.
  bool listen(std::span<const std::string> addresses, uint16_t port, std::string& why, std::string& skipped);
  uint16_t port() const { return port_; }
  // The addresses it listens on.
  std::vector<std::string> addresses() const;
  // Clients being served.
  int clients() const;
  // While held, clients are taken and their lines wait: the program is not ready for
  // them yet.
  void hold(bool held);

 private:
  struct Client;
  class Refusal;
  struct Listener;
  void acceptAll(Listener& l);
  void accept(int fd);
  void refuse(int fd, std::string_view why);
  void serve();
  bool serveLine(Client& c);
  void reply(Client& c, std::string_view text);
  void flush(Client& c);
  void sweep();

  MakeSession make_;
  ServerLimits limits_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::unique_ptr<Client>> clients_;
  uint16_t port_ = 0;
  bool serving_ = false;
  bool held_ = false;
  int refused_ = 0;  // refused clients still being told why
  QTimer again_;     // the next turn, once the window's events have had theirs
};
