// SPDX-License-Identifier: GPL-3.0-or-later
// A PCM's capabilities, probed from its hardware parameters.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/wavein/alsa_common.h"
#include "platform/wavein/caps_fields.h"

namespace alsa {
namespace {

bool supports(snd_pcm_t* pcm, const snd_pcm_hw_params_t* any, uint16_t bits, unsigned channels, unsigned rate) {
  const HwParams t = makeHwParams();
  if (!t) return false;
  snd_pcm_hw_params_copy(t.get(), any);
  return snd_pcm_hw_params_set_access(pcm, t.get(), SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
         snd_pcm_hw_params_set_format(pcm, t.get(), sampleFormat(bits)) >= 0 &&
         snd_pcm_hw_params_set_channels(pcm, t.get(), channels) >= 0 &&
         snd_pcm_hw_params_test_rate(pcm, t.get(), rate, 0) >= 0;
}

// A plugin PCM has no card; its first dump line names what it talks to
// ("ALSA <-> PulseAudio PCM I/O Plugin").
std::string pluginName(snd_pcm_t* pcm) {
  const Output out = makeBufferOutput();
  if (!out || snd_pcm_dump(pcm, out.get()) != 0) return {};
  char* text = nullptr;
  const std::size_t size = snd_output_buffer_string(out.get(), &text);
  std::string_view first(text, size);
  first = first.substr(0, first.find('\n'));
  constexpr std::string_view prefix = "ALSA <-> ", suffix = " PCM I/O Plugin";
  if (!first.starts_with(prefix) || !first.ends_with(suffix)) return {};
  return std::string(first.substr(prefix.size(), first.size() - prefix.size() - suffix.size()));
}

// The card's name for a PCM on a card; else the sound server's or plugin's name with the
// PCM's; else the PCM's name.
std::string productName(snd_pcm_t* pcm, const std::string& pcmName, uint16_t& cardNumber) {
  std::string name;
  if (const PcmInfo info = makePcmInfo(); info && snd_pcm_info(pcm, info.get()) == 0) {
    const int card = snd_pcm_info_get_card(info.get());
    char* cardName = nullptr;
    if (card >= 0 && snd_card_get_name(card, &cardName) == 0 && cardName) {
      name = cardName;
      std::free(cardName);
      cardNumber = static_cast<uint16_t>(card);
    }
  }
  if (!name.empty()) return name;
  const std::string plugin = pluginName(pcm);
  if (plugin.empty()) return pcmName;
  const std::string both = plugin + " (" + pcmName + ")";
  return both.size() < 32 ? both : plugin;
}

}  // namespace

MMRESULT probeCaps(const std::string& name, WAVEINCAPS& caps, std::string& why) {
  Pcm pcm;
  if (MMRESULT code = openCapture(name, pcm, why); code != MMSYSERR_NOERROR) return code;
  const HwParams any = makeHwParams();
  if (!any) {
    why = reason(name, -ENOMEM);
    return MMSYSERR_NOMEM;
  }
  if (int err = snd_pcm_hw_params_any(pcm.get(), any.get()); err < 0) {
    why = reason(name, err);
    return MMSYSERR_ERROR;
  }
  caps = {};
  static constexpr unsigned rates[] = {11025, 22050, 44100};
  // Within a rate the bits run mono 8, stereo 8, mono 16, stereo 16 bits.
  uint32_t bit = 1;
  for (unsigned rate : rates)
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}})
      for (unsigned channels : {1u, 2u}) {
        if (supports(pcm.get(), any.get(), bits, channels, rate)) caps.dwFormats |= bit;
        bit <<= 1;
      }
  unsigned maxChannels = 0;
  snd_pcm_hw_params_get_channels_max(any.get(), &maxChannels);
  caps.wChannels = static_cast<uint16_t>(std::min(maxChannels, 2u));
  copyName(caps.szPname, productName(pcm.get(), name, caps.wPid));
  caps.vDriverVersion = driverVersionOf(snd_asoundlib_version());
  return MMSYSERR_NOERROR;
}

}  // namespace alsa
