// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who owns the other end of a TCP connection made on this machine: the user of the
// socket the kernel lists with the connection's two ends swapped (/proc/net/tcp and
// tcp6). Only the user who started the instrument may drive it over the loopback.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace scpi {

struct Endpoint {
  bool v6 = false;
  std::array<uint8_t, 16> address{};  // network order; the first 4 bytes for IPv4
  uint16_t port = 0;
};

// An IPv4 address written as IPv6 (::ffff:a.b.c.d), as a dual-stack socket reports it,
// made plain IPv4 again: that is how the client's own socket is listed.
Endpoint plainEndpoint(Endpoint e);

// Whether the end is this machine's own: 127.0.0.0/8 or ::1.
bool loopback(const Endpoint& e);
// The same of a numeric address ("127.0.0.2", "::1"); false for anything else.
bool loopback(const std::string& address);

// The owner of the socket at peer whose other end is local; nothing when the kernel
// lists none (not a connection of this machine's, or /proc unreadable).
std::optional<uid_t> peerOwner(const Endpoint& peer, const Endpoint& local);

}  // namespace scpi
