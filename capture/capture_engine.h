// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "capture/capture_host.h"
#include "platform/wavein/wave_types.h"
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

// The most buffers a device records into at once. The window takes finished buffers
// once per picture on the screen, and a sound server may finish several in one of its
// cycles: enough are queued that the device never runs out meanwhile.
inline constexpr int captureRing = 32;
// How many of them an opening at rate queues: about a tenth of a second of frames, two
// at least (one filling while the window takes the other).
int buffersQueuedAt(int32_t rate);

// Everything that keeps the sound input recording. The buffers and headers serve every
// recording of the run, queued in turn and taken back in the same order; nothing here is
// allocated while it runs.
struct Capture {
  CaptureParams captureParams{};
  HWAVEIN hWaveIn = 0;
  PCMWAVEFORMAT waveFormat{};
  CaptureBuffer captureBuffer[captureRing]{};
  WAVEHDR waveHeader[captureRing]{};
  int buffersQueued = 0;  // of the ring, by the last opening
  int nextBuffer = 0;     // the one the next pass takes
  unsigned openings = 0;  // so that a wait can tell the device was opened again inside it
  Samples samplesA{};
  Samples samplesB{};
  // Where the frames of the last buffer taken stand in the stream (the input layer's
  // tap index of the first; see streamFrameOf); false when the layer does not say.
  bool samplesFramed = false;
  uint64_t samplesFrame = 0;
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

// Waits (pumping events) for the next buffer, queues it again and unpacks the frames of
// the switched-on channels into samplesA / samplesB.
void captureCycle(Capture& c, const std::function<ChannelsWanted()>& wanted);
// Gives the device back, unread, every buffer it finished that no pass took: their
// frames are old news, and the next pass waits for new ones.
void requeueFinished(Capture& c);
// Waits for the buffer the device is filling, then takes back the others, releases them
// and closes the device.
void closeCapture(Capture& c);
// The header the next pass takes.
inline WAVEHDR& nextHeader(Capture& c) { return c.waveHeader[c.nextBuffer]; }
// Whether the next pass has a buffer ready.
inline bool nextBufferDone(Capture& c) { return (polledFlags(nextHeader(c)) & WHDR_DONE) != 0; }
// Shows the failing call's error and ends the program.
[[noreturn]] void reportDeviceError(Capture& c, int16_t code, const char* name);
