// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a backend of the wave-input layer is. A backend probes the device's
// capabilities and opens streams at a format; a stream, once started, delivers frames
// to a sink from any thread until it is destroyed. Queuing, completion and error codes are the
// layer's (wave_in_layer.cpp), so a backend is only what differs between devices.
// getDevCaps, open, start and a stream's destructor may wait on a sound server: the
// layer makes them on a thread of its own and leaves them behind when they take too
// long, so they must not touch anything but the backend, the stream and the sink.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/wavein/wave_types.h"

struct FrameSink {
  virtual ~FrameSink() = default;
  // count whole frames of the stream's format; thread-safe, never blocks on the GUI.
  virtual void frames(const void* data, std::size_t count) = 0;
  // The source lost frames just before the next ones it delivers (a card's overrun, a
  // server's hole, frames no buffer asked for, a rest): frames kept to start the next
  // buffer, or a buffer begun, would not join them. 0 when it cannot tell how many.
  virtual void skipped(uint64_t frames) { (void)frames; }
  // The device stopped for good: queued buffers complete and later calls return code.
  virtual void failed(MMRESULT code, std::string_view reason) = 0;
  // How many frames the next queued buffer still needs to be complete: 0 when none is
  // queued, or unknownWanted from a sink that cannot tell; thread-safe. A clock-paced
  // source can then hand a buffer (or a batch of them, below) its last frame just when
  // it is due, and rest while nothing is wanted until InputStream::bufferQueued().
  static constexpr std::size_t unknownWanted = static_cast<std::size_t>(-1);
  virtual std::size_t framesWanted() { return unknownWanted; }
  // The same and, after that buffer, the whole queued buffers that end within batch
  // frames: what a clock-paced source hands over in one wake-up, as a server's cycle
  // would. What framesWanted() says where a sink cannot tell more.
  virtual std::size_t framesWantedWithin(std::size_t batch) {
    (void)batch;
    return framesWanted();
  }
  // A reader of the whole stream is open: every frame is wanted, whatever the buffers
  // say, and a live source does not rest.
  virtual bool streamWanted() { return false; }
};

class InputStream {
 public:
  virtual ~InputStream() = default;  // stops delivering, then closes the device
  // Begins delivering frames to sink. reason explains a failure in the sound system's words.
  virtual MMRESULT start(FrameSink& sink, std::string& reason) = 0;
  // A buffer has just been queued, or a reader of the whole stream opened: a resting
  // stream comes back. On the caller's thread, with no lock held.
  virtual void bufferQueued() {}
};

// The calls a fault hook on the layer can make fail; threadStart is the capture thread's
// creation, failing as when the system has no thread to give.
enum class WaveCall { getDevCaps, open, prepareHeader, addBuffer, start, threadStart };

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  // The input as its texts name it ("ALSA « default »"), for a call that never answered.
  virtual std::string name() const { return {}; }
  // The input as --input would name it with nothing left for a server to choose:
  // "pipewire:alsa_input.pci-0000_00_1f.3.analog-stereo" for PipeWire's default source,
  // "alsa:hw:1,0", "file:/home/me/tone.wav" (absolute). What is kept of the input from
  // one run to the next (its calibration) is kept under it. A server's default is known
  // once getDevCaps has found it; empty until then, or when it cannot be told. Any thread.
  virtual std::string resolvedName() const { return {}; }
  virtual MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) = 0;
  // format has been checked to be plain PCM, 8 or 16 bits, one or two channels.
  virtual MMRESULT open(const PCMWAVEFORMAT& format, std::unique_ptr<InputStream>& stream, std::string& reason) = 0;
};
