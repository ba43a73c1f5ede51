// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "capture/capture_host.h"
#include "platform/wavein/wave_in.h"
#include "scope/channel_settings.h"

struct CaptureParams {
  int32_t sampleRate = 0;         // samples per second per channel
  int16_t channelCount = 0;       // always 2
  int16_t lowRatesAvailable = 0;  // the device took 100 samples per second at start-up
};

// frames follows anchor directly; the header's data pointer is the address of anchor
// plus 2, which is frames.
struct CaptureBuffer {
  char anchor[2];
  int16_t frames[2 * sampleCount];  // sampleCount frames: left sample, then right sample
};

static_assert(offsetof(CaptureBuffer, frames) == sizeof(CaptureBuffer::anchor));
inline constexpr uint32_t captureBufferBytes = sizeof(CaptureBuffer::frames);

// Everything that keeps the sound input recording. One buffer and one header serve
// every recording of the run; nothing here is allocated while it runs.
struct Capture {
  CaptureParams captureParams{};
  HWAVEIN hWaveIn = 0;
  PCMWAVEFORMAT waveFormat{};
  CaptureBuffer captureBuffer{};
  WAVEHDR waveHeader{};
  Samples samplesA{};
  Samples samplesB{};
  WAVEINCAPS waveInCaps{};  // device 0, as read by the start-up check
  // Its boxes, its waits and the program's end; the program's, set before any call here.
  CaptureHost* host = nullptr;
};

// Opens the device at rate and starts recording into the buffer; does not return on failure.
void openCapture(Capture& c, int32_t rate, int16_t channels);
// The channels whose samples a pass takes; asked once the buffer is done, since the user
// may switch a channel while the pass waits for it.
struct ChannelsWanted {
  bool a;
  bool b;
};

// Waits (pumping events) for the buffer, queues it again and unpacks the frames of the
// switched-on channels into samplesA / samplesB.
void captureCycle(Capture& c, const std::function<ChannelsWanted()>& wanted);
// Waits for the buffer in the device's hands, then releases it and closes the device.
void closeCapture(Capture& c);
// Shows the failing call's error and ends the program.
[[noreturn]] void reportDeviceError(Capture& c, int16_t code, const char* name);
