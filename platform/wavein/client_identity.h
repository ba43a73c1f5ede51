// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the program names itself to the desktop's sound server, so that a mixer
// (pavucontrol, GNOME Settings) shows "Trazan" with its icon rather than the name
// of whatever library carried the stream.
#include <string_view>

namespace clientIdentity {
inline constexpr std::string_view applicationName = "Trazan";
inline constexpr std::string_view iconName = "io.github.trazan.Trazan";
// PipeWire spells the role capitalised, PulseAudio in lower case.
inline constexpr std::string_view pipewireRole = "Production";
inline constexpr std::string_view pulseRole = "production";
inline constexpr std::string_view streamDescription = "Trazan – entrée de l'oscilloscope";
}  // namespace clientIdentity

// For the ALSA routes: the PulseAudio and PipeWire plugins read their client's
// properties from PULSE_PROP_OVERRIDE and PIPEWIRE_PROPS. Sets each of them for this
// process unless the user already has; before the first ALSA open.
void nameAlsaClients();

// The value nameAlsaClients() gives PipeWire's plugin, in its syntax.
std::string_view pipewireProperties();
