// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/widgets/canvas.h"
#include "scope/channel_settings.h"

inline constexpr Rgb gridColour{255, 255, 255};
inline constexpr Rgb traceColourA{255, 0, 0};
inline constexpr Rgb traceColourB{0, 0, 255};

// Repaints the whole screen: graticule, then the time traces of the switched-on
// channels (B first, A over it), or in XY mode channel B against channel A. Samples
// are the scaled windows starting at startA / startB.
void drawScreen(Canvas& ecran, const int16_t& startA, const int16_t& startB, bool xy, ChannelSwitches on,
                const Samples& samplesA, const Samples& samplesB, const ChannelSettings& channelA,
                const ChannelSettings& channelB);
