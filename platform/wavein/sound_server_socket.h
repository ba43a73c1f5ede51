// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a PulseAudio or PipeWire server answers at the sockets its clients would
// use ($PULSE_SERVER, else $XDG_RUNTIME_DIR/pulse/native; $XDG_RUNTIME_DIR/pipewire-0).
// A server given by network address counts as answering: only a local socket is tried.
bool soundServerAnswers();
