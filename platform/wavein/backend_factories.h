// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The backends the program knows, and the probes that choose among them; the registry
// (input_registry.cpp) names them for the user.
#include <chrono>
#include <memory>
#include <string>

#include "platform/wavein/input_backend.h"

struct AlsaOptions {
  // How long a running PCM may deliver nothing before it counts as gone; zero for the
  // default (5 s, or three buffers' time when that is longer).
  std::chrono::milliseconds stallLimit{0};
};
std::unique_ptr<InputBackend> makeAlsaBackend(std::string pcmName, AlsaOptions options = {});
std::unique_ptr<InputBackend> makeDemoBackend();
// The desktop's sound servers, natively; an empty name records from their default source.
std::unique_ptr<InputBackend> makePipewireBackend(std::string target);
std::unique_ptr<InputBackend> makePulseBackend(std::string source);
// Whether a server of each kind answers, within about a second and starting none.
bool pipewireServerAnswers();
bool pulseServerAnswers();
// A PCM WAV file (8 or 16 bits, mono or stereo, any rate) played in a loop.
std::unique_ptr<InputBackend> makeFileBackend(std::string path);
// A backend whose every call fails with "device unreachable" and the given reason.
std::unique_ptr<InputBackend> makeUnreachableBackend(std::string reason);
