// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

#include "app/channel_tables.h"
#include "app/trazan.h"
#include "capture/capture_engine.h"
#include "scope/channel_settings.h"

// The whole run's state: the main window, both channels' settings, the capture engine,
// the run flag and the capability report's record. main owns one; tests build fresh ones.
struct Trazan {
  F1 f1;
  ChannelSettings channelA{};
  ChannelSettings channelB{};
  Capture capture{};
  int16_t running = 0;
  WAVEINCAPS reportCaps{};  // what the capability report last read
};

inline ChannelSettings& channelOf(Trazan& t, int index) { return isChannelB(index) ? t.channelB : t.channelA; }

inline ChannelsWanted channelsWanted(const F1& f) { return {f.ABselect(0).value() != 0, f.ABselect(1).value() != 0}; }

inline ChannelSwitches switchesOf(const F1& f) { return {f.ABselect(0).value() != 0, f.ABselect(1).value() != 0}; }
