// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recording.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/save_screen.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/hide_windows.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/save_dialog.h"
#include "platform/widgets/timer.h"

namespace {
// Records the sound input to a WAV file while the window shows the elapsed time. startRecording
// creates the recorder on the input layer's tap and starts a clock whose ticks refresh the caption
// and notice a recorder that stopped by itself. All endings go through finish, which stops the
// recorder, waits a limited time and reports only if something was lost. A non-null
// t.recording.recorder is the sign that a recording is in progress, so finish does nothing when
// called again after it has been released.
constexpr FileKind wavKind[] = {{"Son WAV", "wav"}};
constexpr const char* boxTitle = "Enregistrement";
constexpr auto endWait = std::chrono::milliseconds(3000);

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "12,3 s": a French decimal comma.
std::string secondsText(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  std::string t = buf;
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

enum class Ending { stays, quitTelling, quitQuietly, handBack };

void sayReport(const std::string& report, Ending ending) {
  if (report.empty() || ending == Ending::handBack) return;
  if (ending == Ending::quitQuietly)
    std::fprintf(stderr, "trazan: %s\n", report.c_str());
  else
    messageBox(report, boxTitle);
}

std::string endWith(Trazan& t, Ending ending) {
  Recording& r = t.recording;
  if (!r.recorder) return {};
  r.recorder->stop();
  // The program ends next: its windows go now, not once the disk has taken the last
  // writes, which on a frozen or stalled one is the whole wait.
  if (ending != Ending::stays) hideWindows();
  r.recorder->waitEnded(endWait);
  t.f1.setCaption("Trazan");
  if (!r.recorder->ended()) {
    // Destroying it would wait for the disk without bound. When the process ends next,
    // the header written last holds all but the last moments.
    if (ending == Ending::stays || ending == Ending::handBack) r.finishing.push_back(std::move(r.recorder));
    return {};
  }
  if (r.clock && r.finishing.empty()) r.clock->stop();
  const std::string report = recordingReport(*r.recorder);
  r.recorder.reset();
  sayReport(report, ending);
  return report;
}

void onRecordingClock(Trazan& t) {
  Recording& r = t.recording;
  // Told after the list is brought up to date: a box's own loop runs ticks too.
  std::vector<std::string> reports;
  std::erase_if(r.finishing, [&reports](const std::unique_ptr<TapRecorder>& f) {
    if (!f->ended()) return false;
    reports.push_back(recordingReport(*f));
    return true;
  });
  for (const std::string& report : reports) sayReport(report, Ending::stays);
  if (!r.recorder) {
    if (r.clock && r.finishing.empty()) r.clock->stop();
    return;
  }
  if (r.recorder->ended()) {
    endWith(t, Ending::stays);  // stopped by itself: a write failed
    return;
  }
  t.f1.setCaption(recordingCaption(r.recorder->seconds()));
}
}  // namespace

std::string recordingCaption(double seconds) {
  // Rounded down, so a second shows only once complete: 3725.9 gives 3725, shown as "1:02:05", and
  // 65 gives "01:05".
  const long s = std::lround(std::floor(seconds));
  char buf[64];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
  return std::string("Trazan - enregistrement ") + buf;
}

std::string recordingReport(const TapRecorder& r) {
  const uint64_t lost = r.overrunFrames();
  const auto& files = r.files();
  const bool anyLost = std::any_of(files.begin(), files.end(), [](const TapRecorder::File& f) { return f.lost; });
  if (r.error().empty() && lost == 0 && r.gaps() == 0 && !anyLost) return {};
  // "12,3 s dans « a.wav », 4,0 s dans « a-2.wav »" of the files kept, or of those lost.
  const auto list = [&files](bool lostOnes) {
    std::string l;
    for (const TapRecorder::File& f : files)
      if (f.lost == lostOnes)
        l += (l.empty() ? "" : ", ") + secondsText(static_cast<double>(f.frames) / f.rate) + " dans « " +
             baseName(f.path) + " »";
    return l;
  };
  std::string s;
  if (!r.error().empty()) s = "L'enregistrement s'est arrêté : " + r.error() + ".\n";
  const std::string kept = list(false);
  s += "Conservé : " + (kept.empty() ? std::string("rien") : kept) + ".";
  if (anyLost) s += "\nPerdu, fichier supprimé : " + list(true) + ".";
  if (lost > 0)
    s += "\n" + std::to_string(lost) + " trames n'ont pas pu être écrites à temps et manquent.";
  if (r.gaps() > 0)
    s += "\nL'entrée a sauté des trames " + std::to_string(r.gaps()) + " fois (" + std::to_string(r.gapFrames()) +
         " trames connues).";
  return s;
}

bool startRecording(Trazan& t, const std::string& path, const TapRecorder::Options& options) {
  StreamTap* tap = tapOf(t);
  // With no device open (none at start-up) nothing would ever reach the file.
  if (!tap || !ownEnabled(t.f1.onoff)) {
    messageBox("Aucune entrée son à enregistrer.", boxTitle);
    return false;
  }
  // A read-only file of the user's stays as it is, whatever its folder allows.
  if (const std::string why = whyNotWritable(path); !why.empty()) {
    messageBox("Impossible d'enregistrer « " + path + " » : " + why, boxTitle);
    return false;
  }
  Recording& r = t.recording;
  const auto rate = static_cast<uint32_t>(std::max(1, t.capture.captureParams.sampleRate));
  r.recorder = std::make_unique<TapRecorder>(*tap, path, rate, options);
  if (!r.clock) {
    r.clock = new Timer(&t.f1, "recordingClock", 500, false);
    r.clock->onTick = [&t] { onRecordingClock(t); };
  }
  r.clock->start();
  t.f1.setCaption(recordingCaption(0));
  return true;
}

void toggleRecording(Trazan& t) {
  if (t.recording.recorder) {
    endRecording(t);
    return;
  }
  // The dialog holds the passes up, and a stream nobody reads from rests: a reader of
  // the tap meanwhile keeps it going (or wakes it), so the recording begins in a stream
  // that runs, not in a new one whose first cycle is the server's silence.
  std::optional<TapReader> keepStreaming;
  if (StreamTap* tap = tapOf(t)) keepStreaming.emplace(*tap);
  const std::optional<std::string> path = askSaveName(t.f1, "Enregistrer l'entrée dans un fichier WAV",
                                                      UserFolder::music, suggestedName("wav"), wavKind);
  if (path) startRecording(t, *path);
}

void endRecording(Trazan& t) { endWith(t, Ending::stays); }

void endRecordingForClose(Trazan& t) { endWith(t, Ending::quitTelling); }

void endRecordingForQuit(Trazan& t) { endWith(t, Ending::quitQuietly); }

std::string endRecordingQuietly(Trazan& t) { return endWith(t, Ending::handBack); }
