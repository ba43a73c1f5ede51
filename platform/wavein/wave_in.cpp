// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input functions, on the layer that main (or a test) made.
#include <cstring>
#include <new>

#include "platform/wavein/wave_in.h"
#include "platform/wavein/error_text.h"
#include "platform/wavein/wave_in_layer.h"

namespace {
// With no layer there is no device: every call says so.
constexpr MMRESULT noLayer = MMSYSERR_NODRIVER;
}  // namespace

namespace {
// Out of memory inside a call is its result, as the system's functions report it: the
// caller is C-like code that expects a code, never an exception.
template <auto call, class... Args>
MMRESULT onLayer(Args... args) {
  auto* l = WaveInLayer::current();
  if (!l) return noLayer;
  try {
    return (l->*call)(args...);
  } catch (const std::bad_alloc&) {
    l->setErrorReason(MMSYSERR_NOMEM, {});
    return MMSYSERR_NOMEM;
  }
}
}  // namespace

MMRESULT waveInGetDevCaps(uint16_t uDeviceID, WAVEINCAPS* pwic, uint16_t cbwic) {
  return onLayer<&WaveInLayer::getDevCaps>(uDeviceID, pwic, cbwic);
}

MMRESULT waveInOpen(HWAVEIN* phwi, uint16_t uDeviceID, const PCMWAVEFORMAT* pwf, uintptr_t dwCallback,
                    uintptr_t /*dwCallbackInstance*/, uint32_t fdwOpen) {
  return onLayer<&WaveInLayer::open>(phwi, uDeviceID, pwf, dwCallback, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  return onLayer<&WaveInLayer::prepareHeader>(hwi, pwh, cbwh);
}
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) { return onLayer<&WaveInLayer::addBuffer>(hwi, pwh, cbwh); }
MMRESULT waveInStart(HWAVEIN hwi) { return onLayer<&WaveInLayer::start>(hwi); }
MMRESULT waveInReset(HWAVEIN hwi) { return onLayer<&WaveInLayer::reset>(hwi); }
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint16_t cbwh) {
  return onLayer<&WaveInLayer::unprepareHeader>(hwi, pwh, cbwh);
}
MMRESULT waveInClose(HWAVEIN hwi) { return onLayer<&WaveInLayer::close>(hwi); }

MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, uint16_t cchText) {
  if (!pszText || cchText == 0) return MMSYSERR_INVALPARAM;
  const bool known = errorTextKnown(mmrError);
  auto* l = WaveInLayer::current();
  try {
    copyTruncated(fullErrorText(mmrError, l ? l->errorReason(mmrError) : std::string()), pszText, cchText);
  } catch (const std::bad_alloc&) {
    // With no memory for the reason, the code's own text still tells what happened.
    copyBaseErrorText(mmrError, pszText, cchText);
  }
  return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

char* lstrcpy(char* dst, const char* src) {
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}
