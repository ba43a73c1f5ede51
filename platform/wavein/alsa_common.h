// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ALSA backend's files share: the library's own words for a failure, and
// opening a PCM with the user's reason when it cannot be.
#include <alsa/asoundlib.h>

#include <string>

#include "platform/wavein/wave_types.h"
#include "platform/wavein/alsa_handles.h"

namespace alsa {

// Forgets the library's last complaint: the next call's is then the one kept.
void clearMessage();
// Whether a call that failed with err since clearMessage() did for want of memory: the
// library said so, or complained just as memory ran out, or its configuration parser
// failed and memory is short now.
bool ranOutOfMemory(int err);
// "ALSA « pcm » : " and the library's own complaint during the call, else the code's text.
std::string reason(const std::string& pcm, int err);
// Opens the capture PCM without blocking on its data. On failure, the code to report
// and why, in the sound system's words, with a plain hint when there is truly
// nothing to record from.
MMRESULT openCapture(const std::string& name, Pcm& pcm, std::string& why);
snd_pcm_format_t sampleFormat(uint16_t bits);
// The PCM's capabilities: formats of the classic rates, channels, and a product name.
MMRESULT probeCaps(const std::string& name, WAVEINCAPS& caps, std::string& why);

}  // namespace alsa
