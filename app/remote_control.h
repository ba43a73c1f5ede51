// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --listen: the SCPI command socket of the run, the folder its commands write into,
// and a session of the instrument's commands for each client.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/remote_commands.h"
#include "remote/listen_folder.h"

class ScpiServer;
struct ServerLimits;

struct ListenSettings {
  uint16_t port = 0;                   // 0: one the system chooses
  std::optional<std::string> address;  // instead of the loopback's two
  std::string folder = ".";
  std::string input;                   // the input as the user named it, for :SYSTem:INPut?
};

class RemoteControl {
 public:
  explicit RemoteControl(Trazan& t);
  ~RemoteControl();
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // Opens the folder, then the socket; false with why. A test may give other limits.
  bool start(const ListenSettings& s, std::string& why);
  bool start(const ListenSettings& s, const ServerLimits& limits, std::string& why);
  uint16_t port() const;
  // What standard error says once it listens: where, and where it saves; a warning
  // when it listens beyond the loopback.
  const std::string& announcement() const { return announcement_; }

 private:
  Trazan& t_;
  ListenFolder folder_;
  std::unique_ptr<RemoteWorld> world_;
  std::unique_ptr<ScpiServer> server_;
  std::string announcement_;
};
