// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/error_text.h"

#include <cstring>

#include "platform/wavein/utf8.h"

namespace {

// Turns wave-input error codes into French messages and keeps the latest reason reported for each
// code below 64. A fixed table gives the base text; fullErrorText joins it to a reason, and
// reasonRoom measures what that join leaves free in the 120-byte buffer. Two copiers then fill a
// caller's buffer: copyTruncated builds a string on the way, while copyBaseErrorText works
// straight from the table.
struct Entry {
  MMRESULT code;
  const char* text;
};

// The MMSYSERR_BADERRNUM row must stay: copyBaseErrorText falls back on it without checking for
// null.
constexpr Entry texts[] = {
    {MMSYSERR_NOERROR, "Aucune erreur."},
    {MMSYSERR_ERROR, "Erreur du périphérique d'entrée son."},
    {MMSYSERR_BADDEVICEID, "Entrée son inaccessible"},
    {MMSYSERR_NOTENABLED, "Le pilote d'entrée son n'est pas activé."},
    {MMSYSERR_ALLOCATED, "L'entrée son est déjà utilisée par un autre programme."},
    {MMSYSERR_INVALHANDLE, "Identificateur d'entrée son non valide."},
    {MMSYSERR_NODRIVER, "L'entrée son ne répond plus"},
    {MMSYSERR_NOMEM, "Mémoire insuffisante pour l'entrée son."},
    {MMSYSERR_NOTSUPPORTED, "Fonction non prise en charge par l'entrée son."},
    {MMSYSERR_BADERRNUM, "Code d'erreur inconnu."},
    {MMSYSERR_INVALFLAG, "Option non valide pour l'entrée son."},
    {MMSYSERR_INVALPARAM, "Paramètre non valide pour l'entrée son."},
    {WAVERR_BADFORMAT, "L'entrée son ne peut pas enregistrer dans ce format"},
    {WAVERR_STILLPLAYING, "Un tampon est encore en cours d'enregistrement."},
    {WAVERR_UNPREPARED, "Le tampon d'enregistrement n'a pas été préparé."},
    {WAVERR_SYNC, "L'entrée son ne fonctionne qu'en mode synchrone."},
};

// Room for every reason that fits beside a code's text in the caller's 120 bytes.
constexpr std::size_t reasonCapacity = 120;

const char* baseText(MMRESULT code) {
  for (const Entry& e : texts)
    if (e.code == code) return e.text;
  return nullptr;
}

}  // namespace

bool errorTextKnown(MMRESULT code) { return baseText(code) != nullptr; }

ErrorReasons::ErrorReasons() {
  // Reserving here lets set run without allocating; were a reason to outgrow this, a failed
  // allocation inside the noexcept set would end the program.
  for (std::string& r : reasons_) r.reserve(reasonCapacity);
}

void ErrorReasons::set(MMRESULT code, std::string_view reason) noexcept {
  // Codes of 64 and up have no slot: their reason is dropped here, and get returns an empty one.
  if (code >= reasons_.size()) return;
  std::lock_guard lock(m_);
  reasons_[code].assign(utf8Head(reason, reasonCapacity));  // within what was reserved
}

std::string ErrorReasons::get(MMRESULT code) const {
  if (code >= reasons_.size()) return {};
  std::lock_guard lock(m_);
  // The copy is made before the lock is released, so the caller's string is unaffected by a later
  // set.
  return reasons_[code];
}

std::string fullErrorText(MMRESULT code, const std::string& reason) {
  const char* base = baseText(code);
  std::string text = base ? base : "Code d'erreur inconnu (" + std::to_string(code) + ").";
  if (!reason.empty()) {
    // Texts that end without a full stop expect a reason; the others take it after them.
    if (!text.empty() && text.back() == '.') text.pop_back();
    text += " : " + reason;
  } else if (!text.empty() && text.back() != '.') {
    text += '.';
  }
  return text;
}

std::size_t reasonRoom(MMRESULT code) {
  // The one-byte reason forces the " : " branch; an empty one would measure the full stop instead.
  // MMSYSERR_NODRIVER's text takes 29 bytes, so used is 32 and 119 - 32 = 87 remain.
  const std::size_t used = fullErrorText(code, "x").size() - 1;  // the code's text and its " : "
  return used < errorTextSize - 1 ? errorTextSize - 1 - used : 0;
}

void copyTruncated(std::string_view text, char* out, std::size_t size) {
  // Without this, size - 1 would wrap round to a huge limit.
  if (size == 0) return;
  const std::string fitted = utf8Prefix(text, size - 1, "…");
  std::memcpy(out, fitted.data(), fitted.size());
  out[fitted.size()] = '\0';
}

void copyBaseErrorText(MMRESULT code, char* out, std::size_t size) noexcept {
  if (size == 0) return;
  const char* base = baseText(code);
  const std::string_view text = utf8Head(base ? base : baseText(MMSYSERR_BADERRNUM), size - 1);
  std::memcpy(out, text.data(), text.size());
  // The full stop goes in only if the NUL still fits after it: the 24 bytes of "Entrée son
  // inaccessible" get one when size is 26, none when it is 25.
  std::size_t end = text.size();
  // As fullErrorText ends a text given no reason.
  if (end > 0 && end + 1 < size && out[end - 1] != '.') out[end++] = '.';
  out[end] = '\0';
}
