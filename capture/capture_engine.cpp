// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_engine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/wavein/error_text.h"

namespace {
constexpr uint16_t headerSize = sizeof(WAVEHDR);

void check(Capture& c, MMRESULT r, const char* name) {
  if (r > 0) reportDeviceError(c, static_cast<int16_t>(r), name);
}
}  // namespace

void openCapture(Capture& c, int32_t rate, int16_t channels) {
  c.waveFormat = pcmWaveFormat(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
  check(c, waveInOpen(&c.hWaveIn, WAVE_MAPPER, &c.waveFormat, 0, 0, WAVE_ALLOWSYNC), "WaveInOpen");

  c.captureBuffer.anchor[0] = '\0';
  c.captureBuffer.anchor[1] = '\0';
  c.waveHeader.lpData = lstrcpy(c.captureBuffer.anchor, c.captureBuffer.anchor) + 2;
  c.waveHeader.dwBufferLength = captureBufferBytes;
  c.waveHeader.dwBytesRecorded = captureBufferBytes;
  c.waveHeader.dwFlags = 0;
  c.waveHeader.dwLoops = 0;

  check(c, waveInPrepareHeader(c.hWaveIn, &c.waveHeader, headerSize), "waveInPrepareHeader");
  check(c, waveInAddBuffer(c.hWaveIn, &c.waveHeader, headerSize), "waveInAddBuffer");
  check(c, waveInStart(c.hWaveIn), "waveinStart");
}

void captureCycle(Capture& c, const std::function<ChannelsWanted()>& wanted) {
  while (!(polledFlags(c.waveHeader) & WHDR_DONE)) c.host->waitEvents();

  // The frames are taken before the buffer goes back to the device, which may write
  // into it at once; nothing runs between this and the re-queue, so the switches read
  // here are the ones the re-queue would have seen.
  const ChannelsWanted on = wanted();
  const int16_t* frames = c.captureBuffer.frames;
  if (on.a)
    for (int i = 0; i < sampleCount; ++i) c.samplesA[i] = frames[2 * i];
  if (on.b)
    for (int i = 0; i < sampleCount; ++i) c.samplesB[i] = frames[2 * i + 1];

  check(c, waveInAddBuffer(c.hWaveIn, &c.waveHeader, headerSize), "waveInAddBuffer");
  check(c, waveInStart(c.hWaveIn), "waveinStart");
}

void closeCapture(Capture& c) {
  // Wait while the buffer is in the device's hands: a header never prepared, or one
  // the device never took, has nothing to wait for.
  while (polledFlags(c.waveHeader) & WHDR_INQUEUE) c.host->waitEvents();
  waveInUnprepareHeader(c.hWaveIn, &c.waveHeader, headerSize);
  waveInClose(c.hWaveIn);
}

void reportDeviceError(Capture& c, int16_t code, const char* name) {
  char text[errorTextSize] = {};
  waveInGetErrorText(static_cast<MMRESULT>(code), text, sizeof text);
  // Put together in place: the failure may be that memory ran out.
  char title[80];
  std::snprintf(title, sizeof title, "Probléme Matérielle : %s", name);
  c.host->tell(text, title);
  // A buffer queued on a device that never started would never complete; hand it back
  // so that the shutdown's close does not wait for it.
  waveInReset(c.hWaveIn);
  c.host->quitProgram();
  std::abort();  // the host's quit ends the process
}
