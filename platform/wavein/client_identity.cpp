// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/client_identity.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using namespace clientIdentity;

// pa_proplist_from_string: key='value' pairs separated by spaces.
const std::string pulseText = "application.name='" + std::string(applicationName) + "' application.icon_name='" +
                              std::string(iconName) + "' media.role='" + std::string(pulseRole) + "'";

// SPA JSON, with PipeWire's own key names (its icon key has a hyphen).
const std::string pipewireText = "{ application.name = \"" + std::string(applicationName) +
                                 "\" application.icon-name = \"" + std::string(iconName) + "\" media.role = \"" +
                                 std::string(pipewireRole) + "\" node.description = \"" +
                                 std::string(streamDescription) + "\" }";

}  // namespace

std::string_view pipewireProperties() { return pipewireText; }

void nameAlsaClients() {
  static std::once_flag once;
  std::call_once(once, [] {
    // overwrite = 0: a user's own setting wins.
    ::setenv("PULSE_PROP_OVERRIDE", pulseText.c_str(), 0);
    ::setenv("PIPEWIRE_PROPS", pipewireText.c_str(), 0);
  });
}
