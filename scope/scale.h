// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scope/channel_settings.h"

// Turns the 81 samples of each displayed channel's window, in place, into vertical
// displacements in drawing units (downward, clamped to +-32767). With both channels on,
// channel B is scaled in the window that starts at channel A's start index.
void scaleSamples(int16_t startA, int16_t startB, ChannelSwitches on, Samples& samplesA, Samples& samplesB,
                  const ChannelSettings& channelA, const ChannelSettings& channelB);

// One sample: raw x (-gain) x ground / 82, rounded half to even, clamped.
int16_t scaledSample(int16_t raw, float gain, int16_t groundFactor);
