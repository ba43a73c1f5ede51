// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/wavein/error_text.h"
#include "platform/wavein/wave_in.h"

namespace {
constexpr uint16_t headerSize = sizeof(WAVEHDR);

void check(Capture& c, MMRESULT r, const char* name) {
  if (r > 0) reportDeviceError(c, static_cast<int16_t>(r), name);
}

// The queued header the device fills now: the first still in its hands, in the order
// they were queued, which is the order the passes take them.
WAVEHDR* beingFilled(Capture& c) {
  for (int k = 0; k < c.buffersQueued; ++k) {
    WAVEHDR& h = c.waveHeader[(c.nextBuffer + k) % c.buffersQueued];
    if (polledFlags(h) & WHDR_INQUEUE) return &h;
  }
  return nullptr;
}
}  // namespace

int buffersQueuedAt(int32_t rate) {
  // A tenth of a second covers the window's sleep until the screen's next picture and a
  // sound server's longest usual cycle together, with room to spare.
  const int64_t tenth = (int64_t{std::max(rate, 0)} + 10 * sampleCount - 1) / (10 * sampleCount);
  return static_cast<int>(std::clamp<int64_t>(tenth, 2, captureRing));
}

void openCapture(Capture& c, int32_t rate, int16_t channels) {
  c.waveFormat = pcmWaveFormat(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
  check(c, waveInOpen(&c.hWaveIn, WAVE_MAPPER, &c.waveFormat, 0, 0, WAVE_ALLOWSYNC), "WaveInOpen");

  ++c.openings;
  c.buffersQueued = buffersQueuedAt(rate);
  c.nextBuffer = 0;
  for (int i = 0; i < c.buffersQueued; ++i) {
    CaptureBuffer& b = c.captureBuffer[i];
    WAVEHDR& h = c.waveHeader[i];
    b.anchor[0] = '\0';
    b.anchor[1] = '\0';
    h.lpData = lstrcpy(b.anchor, b.anchor) + 2;
    h.dwBufferLength = captureBufferBytes;
    h.dwBytesRecorded = captureBufferBytes;
    h.dwFlags = 0;
    h.dwLoops = 0;
  }
  for (int i = 0; i < c.buffersQueued; ++i)
    check(c, waveInPrepareHeader(c.hWaveIn, &c.waveHeader[i], headerSize), "waveInPrepareHeader");
  for (int i = 0; i < c.buffersQueued; ++i)
    check(c, waveInAddBuffer(c.hWaveIn, &c.waveHeader[i], headerSize), "waveInAddBuffer");
  check(c, waveInStart(c.hWaveIn), "waveinStart");
}

void captureCycle(Capture& c, const std::function<ChannelsWanted()>& wanted) {
  // A time-base change inside the wait opens the device again: the wait then goes on
  // with the first buffer of the new opening.
  c.host->waitForBuffer([&c] { return nextBufferDone(c); });
  const int i = c.nextBuffer;
  c.nextBuffer = (i + 1) % std::max(c.buffersQueued, 1);

  // The frames are taken before the buffer goes back to the device, which may write
  // into it at once; nothing runs between this and the re-queue, so the switches read
  // here are the ones the re-queue would have seen.
  const ChannelsWanted on = wanted();
  const int16_t* frames = c.captureBuffer[i].frames;
  c.samplesFramed = streamFrameKnown(c.waveHeader[i]);
  c.samplesFrame = streamFrameOf(c.waveHeader[i]);
  if (on.a)
    for (int k = 0; k < sampleCount; ++k) c.samplesA[k] = frames[2 * k];
  if (on.b)
    for (int k = 0; k < sampleCount; ++k) c.samplesB[k] = frames[2 * k + 1];

  check(c, waveInAddBuffer(c.hWaveIn, &c.waveHeader[i], headerSize), "waveInAddBuffer");
  check(c, waveInStart(c.hWaveIn), "waveinStart");
}

void requeueFinished(Capture& c) {
  bool any = false;
  for (int n = 0; n < c.buffersQueued && nextBufferDone(c); ++n) {
    const int i = c.nextBuffer;
    c.nextBuffer = (i + 1) % std::max(c.buffersQueued, 1);
    check(c, waveInAddBuffer(c.hWaveIn, &c.waveHeader[i], headerSize), "waveInAddBuffer");
    any = true;
  }
  if (any) check(c, waveInStart(c.hWaveIn), "waveinStart");
}

void closeCapture(Capture& c) {
  // Wait for the buffer the device is filling, at most one buffer's time; those queued
  // behind it hold nothing yet. A header never prepared, or one the device never took,
  // has nothing to wait for. An opening inside the wait (a time-base change) queued
  // buffers of its own: the wait goes on with the one it fills.
  for (;;) {
    WAVEHDR* filling = beingFilled(c);
    if (!filling) break;
    const unsigned opening = c.openings;
    c.host->waitUntil([&] { return !(polledFlags(*filling) & WHDR_INQUEUE) || c.openings != opening; });
    if (c.openings == opening) break;
  }
  // Only the buffers behind it are still queued: back they come, unfilled.
  if (c.buffersQueued > 0) waveInReset(c.hWaveIn);
  for (int i = 0; i < std::max(c.buffersQueued, 1); ++i) waveInUnprepareHeader(c.hWaveIn, &c.waveHeader[i], headerSize);
  waveInClose(c.hWaveIn);
}

void reportDeviceError(Capture& c, int16_t code, const char* name) {
  char text[errorTextSize] = {};
  waveInGetErrorText(static_cast<MMRESULT>(code), text, sizeof text);
  // Put together in place: the failure may be that memory ran out.
  char title[80];
  std::snprintf(title, sizeof title, "Probléme Matérielle : %s", name);
  c.host->showMessage(text, title);
  // A buffer queued on a device that never started would never complete; hand it back
  // so that the shutdown's close does not wait for it.
  waveInReset(c.hWaveIn);
  c.host->quitProgram();
  std::abort();  // the host's quit ends the process
}
