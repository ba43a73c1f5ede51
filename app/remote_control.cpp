// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remote_control.h"

#include <QEvent>
#include <QTimer>
#include <vector>

#include "app/app_state.h"
#include "app/measure_control.h"
#include "remote/peer_owner.h"
#include "remote/scpi_server.h"

namespace {

class ClientSession final : public RemoteSession {
 public:
  // While a client is connected each new picture is measured and counted in the
  // statistics, as while the Mesures window is open, so that :MEASure:STATistics? has
  // every picture since it connected.
  ClientSession(RemoteWorld& w, std::size_t longest) : w_(w), longest_(longest) {
    if (w_.clients++ == 0) wantMeasurements(w_.t, MeasureReader::remote, true);
  }
  ~ClientSession() override {
    if (--w_.clients == 0) wantMeasurements(w_.t, MeasureReader::remote, false);
  }
  std::string line(std::string_view text) override { return runRemoteLine(w_, c_, text); }
  void overrun() override {
    c_.errors.push({-363, "a line of " + std::to_string(longest_) + " bytes at most; the rest of it was dropped"});
  }

 private:
  RemoteWorld& w_;
  RemoteClient c_;
  std::size_t longest_;
};

// Lets the server's lines run once the main window has been shown: start-up, and a box
// it shows, are no time for them.
class ShownFilter final : public QObject {
 public:
  explicit ShownFilter(ScpiServer& server) : QObject(&server), server_(server) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      // From the main loop's first pass, once start-up has returned.
      QTimer::singleShot(0, &server_, [s = &server_] { s->hold(false); });
      deleteLater();
    }
    return false;
  }

 private:
  ScpiServer& server_;
};

}  // namespace

RemoteControl::RemoteControl(Trazan& t) : t_(t) {}
RemoteControl::~RemoteControl() = default;

uint16_t RemoteControl::port() const { return server_ ? server_->port() : 0; }

bool RemoteControl::start(const ListenSettings& s, std::string& why) { return start(s, ServerLimits{}, why); }

bool RemoteControl::start(const ListenSettings& s, const ServerLimits& limits, std::string& why) {
  if (!folder_.open(s.folder, why)) {
    why = "--listen-folder=" + s.folder + ": " + why;
    return false;
  }
  world_ = std::make_unique<RemoteWorld>(RemoteWorld{t_, folder_, s.input, limits.output - 1});
  server_ = std::make_unique<ScpiServer>(
      [w = world_.get(), longest = limits.line] { return std::make_unique<ClientSession>(*w, longest); }, limits);
  if (!t_.f1.isVisible()) {
    server_->hold(true);
    t_.f1.installEventFilter(new ShownFilter(*server_));
  }
  const std::vector<std::string> addresses =
      s.address ? std::vector<std::string>{*s.address} : std::vector<std::string>{"127.0.0.1", "::1"};
  std::string skipped;
  if (!server_->listen(addresses, s.port, why, skipped)) {
    why = "cannot listen on " + why;
    server_.reset();
    return false;
  }
  std::string where;
  for (const std::string& a : server_->addresses()) where += (where.empty() ? "" : " and ") + a;
  announcement_ = "SCPI commands on " + where + ", port " + std::to_string(server_->port()) + ", saving into " +
                  folder_.path();
  if (!skipped.empty()) announcement_ += " (not on " + skipped + ")";
  if (s.address && !scpi::loopback(*s.address))
    announcement_ += "\ntrazan: warning: whoever reaches " + *s.address +
                     " may drive the instrument and write into " + folder_.path();
  return true;
}
