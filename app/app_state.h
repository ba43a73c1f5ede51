// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

#include "app/calibration_control.h"
#include "app/channel_tables.h"
#include "app/measure_control.h"
#include "app/program_host.h"
#include "app/recording.h"
#include "app/screen_picture.h"
#include "app/trazan.h"
#include "app/trigger_state.h"
#include "capture/capture_engine.h"
#include "platform/wavein/wave_in_layer.h"
#include "scope/channel_settings.h"

// The whole run's state: the main window, both channels' settings, the capture engine,
// the run flag and the capability report's record. main owns one; tests build fresh ones.
struct Trazan {
  // layer: the sound input's, whose tap the recorder, the spectrum and the stream's other
  // readers read; null where there is none (the layout dump).
  explicit Trazan(WaveInLayer* layer) : waveIn(layer) { capture.host = &host; }
  Trazan(const Trazan&) = delete;
  Trazan& operator=(const Trazan&) = delete;

  F1 f1;
  ChannelSettings channelA{};
  ChannelSettings channelB{};
  ProgramHost host{*this};
  Capture capture{};
  int16_t running = 0;
  WAVEINCAPS reportCaps{};  // what the capability report last read
  ScreenPicture shown{};    // what the picture on the screen was drawn from
  // The last pass found the next buffer finished already: the next pass follows it at
  // once, in the same wake.
  bool passFollows = false;
  Recording recording;      // Ctrl+R
  CalibrationState calibration;  // the input's, from the file
  MeasureState measuring;        // the Mesures window's figures, statistics and span
  WaveInLayer* waveIn;      // outlives this
  TriggerRun trigger;       // Ctrl+T: the edge searched over every frame (its thread goes first)
};

// The whole input stream, frame by frame; null with no input layer.
inline StreamTap* tapOf(Trazan& t) { return t.waveIn ? &t.waveIn->tap() : nullptr; }
inline const StreamTap* tapOf(const Trazan& t) { return t.waveIn ? &t.waveIn->tap() : nullptr; }

inline ChannelSettings& channelOf(Trazan& t, int index) { return isChannelB(index) ? t.channelB : t.channelA; }

inline ChannelsWanted channelsWanted(const F1& f) { return {f.ABselect(0).value() != 0, f.ABselect(1).value() != 0}; }

inline ChannelSwitches switchesOf(const F1& f) { return {f.ABselect(0).value() != 0, f.ABselect(1).value() != 0}; }
