// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ALSA library's objects, each freed by its own call when its owner goes.
#include <alsa/asoundlib.h>

#include <memory>

namespace alsa {

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* p) const {
    release(p);
  }
};

using Pcm = std::unique_ptr<snd_pcm_t, Release<&snd_pcm_close>>;
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, Release<&snd_pcm_hw_params_free>>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, Release<&snd_pcm_sw_params_free>>;
using PcmInfo = std::unique_ptr<snd_pcm_info_t, Release<&snd_pcm_info_free>>;
using Output = std::unique_ptr<snd_output_t, Release<&snd_output_close>>;

// Empty (null) when the library has no memory for one.
inline HwParams makeHwParams() {
  snd_pcm_hw_params_t* p = nullptr;
  snd_pcm_hw_params_malloc(&p);
  return HwParams(p);
}
inline SwParams makeSwParams() {
  snd_pcm_sw_params_t* p = nullptr;
  snd_pcm_sw_params_malloc(&p);
  return SwParams(p);
}
inline PcmInfo makePcmInfo() {
  snd_pcm_info_t* p = nullptr;
  snd_pcm_info_malloc(&p);
  return PcmInfo(p);
}
inline Output makeBufferOutput() {
  snd_output_t* p = nullptr;
  if (snd_output_buffer_open(&p) < 0) p = nullptr;
  return Output(p);
}

}  // namespace alsa
