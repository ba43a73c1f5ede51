// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/input_registry.h"

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/client_identity.h"
#include "platform/wavein/error_text.h"
#include "platform/wavein/utf8.h"

namespace {

// The server a desktop runs, natively, of those built in; ALSA's own default when none
// answers.
std::unique_ptr<InputBackend> makeDefault(std::string_view) {
#if TRAZAN_WITH_PIPEWIRE
  // The probe opens a connection of its own and closes it before returning, so the backend made
  // here connects again when it is used. An empty target means the server's default source.
  if (pipewireServerAnswers()) return makePipewireBackend({});
#endif
#if TRAZAN_WITH_PULSE
  // Reached only when PipeWire is not built in or did not answer: the order of these blocks is the
  // order of preference.
  if (pulseServerAnswers()) return makePulseBackend({});
#endif
  nameAlsaClients();
  return makeAlsaBackend("default");
}
// pcm is never empty, since the table marks the argument as required and the lookup wants at least
// one character after the colon. It may hold colons itself: "alsa:hw:1,0" arrives as "hw:1,0".
std::unique_ptr<InputBackend> makeAlsa(std::string_view pcm) {
  nameAlsaClients();
  return makeAlsaBackend(std::string(pcm));
}
// The argument is ignored: the row has no argument word, so the lookup only ever passes an empty
// one.
std::unique_ptr<InputBackend> makeDemo(std::string_view) { return makeDemoBackend(); }
#if TRAZAN_WITH_PIPEWIRE
// A bare "pipewire" arrives as an empty target. The view points into the caller's setting, so the
// backend is given a string of its own.
std::unique_ptr<InputBackend> makePipewire(std::string_view target) { return makePipewireBackend(std::string(target)); }
#endif
#if TRAZAN_WITH_PULSE
std::unique_ptr<InputBackend> makePulse(std::string_view source) { return makePulseBackend(std::string(source)); }
#endif
#if TRAZAN_WITH_SNDFILE
std::unique_ptr<InputBackend> makeFile(std::string_view path) { return makeFileBackend(std::string(path)); }
#endif

// What default tries, of the servers this build speaks to.
#if TRAZAN_WITH_PIPEWIRE && TRAZAN_WITH_PULSE
constexpr InputWords defaultEnglish{"", "the desktop's sound input: PipeWire, else PulseAudio, else the ALSA PCM \"default\""};
constexpr InputWords defaultFrench{"", "l'entrée son du bureau : PipeWire, sinon PulseAudio, sinon le PCM ALSA « default »"};
#elif TRAZAN_WITH_PIPEWIRE
constexpr InputWords defaultEnglish{"", "the desktop's sound input: PipeWire, else the ALSA PCM \"default\""};
constexpr InputWords defaultFrench{"", "l'entrée son du bureau : PipeWire, sinon le PCM ALSA « default »"};
#elif TRAZAN_WITH_PULSE
constexpr InputWords defaultEnglish{"", "the desktop's sound input: PulseAudio, else the ALSA PCM \"default\""};
constexpr InputWords defaultFrench{"", "l'entrée son du bureau : PulseAudio, sinon le PCM ALSA « default »"};
#else
constexpr InputWords defaultEnglish{"", "the desktop's sound input: the ALSA PCM \"default\""};
constexpr InputWords defaultFrench{"", "l'entrée son du bureau : le PCM ALSA « default »"};
#endif

// Only the inputs this build has: a setting that names another is not understood.
constexpr InputKind kinds[] = {
    {"default", false, defaultEnglish, defaultFrench, makeDefault},
#if TRAZAN_WITH_PIPEWIRE
    {"pipewire", false, {"TARGET", "PipeWire: its default source, or the node TARGET (name or serial; a sink: its monitor)"},
     {"CIBLE", "PipeWire : sa source par défaut, ou le nœud CIBLE (nom ou numéro de série ; un récepteur : son moniteur)"},
     makePipewire},
#endif
#if TRAZAN_WITH_PULSE
    {"pulse", false, {"SOURCE", "PulseAudio (or pipewire-pulse): its default source, or the source SOURCE"},
     {"SOURCE", "PulseAudio (ou pipewire-pulse) : sa source par défaut, ou la source SOURCE"}, makePulse},
#endif
    {"alsa", true, {"NAME", "the ALSA PCM NAME, for example alsa:hw:1,0"},
     {"NOM", "le PCM ALSA NOM, par exemple alsa:hw:1,0"}, makeAlsa},
    {"demo", false, {"", "a built-in generator: 440 Hz on A, 660 Hz on B, no sound card needed"},
     {"", "un générateur intégré : 440 Hz sur A, 660 Hz sur B, sans carte son"}, makeDemo},
#if TRAZAN_WITH_SNDFILE
    {"file", true, {"PATH", "the WAV file PATH (PCM, 8 or 16 bits, mono or stereo) played in a loop"},
     {"CHEMIN", "le fichier WAV CHEMIN (PCM, 8 ou 16 bits, mono ou stéréo) joué en boucle"}, makeFile},
#endif
};

// The error text and the setting share the caller's 120 bytes: the list of names
// always fits, the setting is cut to what is left.
std::string notUnderstood(std::string_view setting) {
  const std::size_t textRoom = reasonRoom(MMSYSERR_BADDEVICEID);
  std::string names;
  // Only required arguments are shown, to keep the list short: "alsa:NOM" but plain "pulse", whose
  // source may be left out.
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    if (i > 0) names += ", ";
    names += kinds[i].name;
    if (kinds[i].argumentRequired) names += ":" + std::string(kinds[i].french.argument);
  }
  const std::string before = "« ", after = " » non reconnu (" + names + ")";
  // Sizes are in bytes, and « or » takes two. They are unsigned, so without the test a text longer
  // than textRoom would wrap round to a huge room instead of 0.
  const std::size_t room = textRoom > before.size() + after.size() ? textRoom - before.size() - after.size() : 0;
  return before + utf8Prefix(setting, room, "…") + after;
}

}  // namespace

// The span views a constant table that lives as long as the program, in the order the rows are
// written.
std::span<const InputKind> inputKinds() { return kinds; }

std::string inputForm(const InputKind& kind, const InputWords& words) {
  std::string form(kind.name);
  if (words.argument.empty()) return form;
  const std::string arg = ":" + std::string(words.argument);
  // The brackets take in the colon, because the bare name is accepted without it.
  return form + (kind.argumentRequired ? arg : "[" + arg + "]");
}

std::unique_ptr<InputBackend> makeInputBackend(std::string_view setting) {
  if (setting.empty()) setting = "default";
  for (const InputKind& k : kinds) {
    // A bare "alsa" does not stop here, as its argument is required; it matches no row and ends as
    // not understood.
    if (setting == k.name && !k.argumentRequired) return k.make({});
    // The size test comes first so that the index below stays in range, and it refuses an empty
    // argument: "pulse:" has 6 characters, not more than 5 + 1. "demo:x" is refused for want of an
    // argument word.
    if (!k.english.argument.empty() && setting.size() > k.name.size() + 1 && setting.starts_with(k.name) &&
        setting[k.name.size()] == ':')
      return k.make(setting.substr(k.name.size() + 1));
  }
  // A bad setting still yields a backend, so callers get the explanation through its calls rather
  // than a null pointer.
  return makeUnreachableBackend(notUnderstood(setting));
}
