// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/peer_owner.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace scpi {

namespace {

// As the kernel writes an end: each 32-bit word of the address as the machine holds
// it, in hexadecimal, then the port.
std::string listed(const Endpoint& e) {
  std::string s;
  char word[16];
  for (int i = 0; i < (e.v6 ? 4 : 1); ++i) {
    uint32_t w;
    std::memcpy(&w, e.address.data() + 4 * i, sizeof w);
    std::snprintf(word, sizeof word, "%08" PRIX32, w);
    s += word;
  }
  std::snprintf(word, sizeof word, ":%04X", static_cast<unsigned>(e.port));
  return s + word;
}

}  // namespace

Endpoint plainEndpoint(Endpoint e) {
  static constexpr uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // Only the last 4 of the 16 bytes carry the IPv4 address, after ten zero bytes and two of 0xff.
  if (!e.v6 || std::memcmp(e.address.data(), mapped, sizeof mapped) != 0) return e;
  Endpoint plain{false, {}, e.port};
  std::memcpy(plain.address.data(), e.address.data() + 12, 4);
  return plain;
}

bool loopback(const Endpoint& e) {
  const Endpoint p = plainEndpoint(e);
  if (!p.v6) return p.address[0] == 127;
  static constexpr uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(p.address.data(), one, sizeof one) == 0;
}

bool loopback(const std::string& address) {
  Endpoint e;
  if (::inet_pton(AF_INET, address.c_str(), e.address.data()) == 1) return loopback(e);
  e.v6 = true;
  return ::inet_pton(AF_INET6, address.c_str(), e.address.data()) == 1 && loopback(e);
}

std::optional<uid_t> peerOwner(const Endpoint& peer, const Endpoint& local) {
  const Endpoint p = plainEndpoint(peer), l = plainEndpoint(local);
  // The two ends of one connection share a family once made plain, and the family picks the table.
  if (p.v6 != l.v6) return std::nullopt;
  std::ifstream table(p.v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
  // The peer's socket has the peer as its local end, so near is sought in the local column and far
  // in the remote one.
  const std::string near = listed(p), far = listed(l);
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits;
    uid_t uid = 0;
    // The owner is the eighth field: the two queue sizes are joined by a colon and read as one, as
    // are the timer's two parts. A table that could not be opened yields no lines, hence no owner.
    if (!(fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (localEnd == near && remoteEnd == far) return uid;
  }
  return std::nullopt;
}

}  // namespace scpi
