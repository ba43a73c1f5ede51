// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen shows (readouts, waveform), the files of it, and the system's queries.
#include <cstring>

#include "app/keep_picture.h"
#include "app/picture_points.h"
#include "app/recording.h"
#include "app/remote_command.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/save_dialog.h"
#include "remote/listen_folder.h"
#include "remote/scpi_reply.h"
#include "scope/labels.h"

namespace remote {

namespace {
// The channel's trace in the picture on the screen.
Error shownTrace(Command& c, PicturePoints& p, const PictureTrace*& trace) {
  int channel = 0;
  if (Error e = channelArgument(c, channel)) return e;
  p = picturePoints(c.t().shown);
  if (p.points == 0) return {-230, "nothing has been on the screen yet: :RUN first"};
  trace = channel == 1 ? &p.a : &p.b;
  if (!trace->shown) return {-221, std::string(nameOf(channel)) + " is not on the screen"};
  return {};
}

// The name of a file for the folder, with one of these extensions.
Error fileName(Command& c, std::initializer_list<std::string_view> extensions, std::string& name) {
  if (Error e = takes(c, 1, 1); e || (e = stringAt(c, 0, name))) return e;
  if (const std::string why = c.w.folder.refusal(name); !why.empty()) return {-257, name + ": " + why};
  const std::string ext = extensionOf(name);
  std::string wanted;
  for (std::string_view x : extensions) {
    if (ext == x) return {};
    wanted += (wanted.empty() ? "." : " or .") + std::string(x);
  }
  return {-257, name + ": a name ending in " + wanted};
}

Error saveScreenFile(Command& c, std::initializer_list<std::string_view> extensions) {
  std::string name, why;
  if (Error e = fileName(c, extensions, name)) return e;
  const std::optional<std::string> bytes = screenFile(c.t(), name, why);
  if (!bytes) return {-200, name + ": " + why};
  why = replaceFileAt(c.w.folder.fd(), name, *bytes);
  if (!why.empty()) return {-250, name + ": " + why};
  return {};
}

}  // namespace

// --- Readouts and waveforms -------------------------------------------------------------

Error readout(Command& c) {
  int channel = 0;
  if (Error e = channelArgument(c, channel)) return e;
  const F1& f = c.f();
  const Label* labels[3] = {f.freqA, f.VmaxA, f.VminA};
  if (channel == 2) {
    labels[0] = f.freqB;
    labels[1] = f.VmaxB;
    labels[2] = f.VminB;
  }
  for (const Label* l : labels) c.reply += (c.reply.empty() ? "" : ",") + scpi::quoted(l->caption());
  return {};
}

Error waveformFormat(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const scpi::Data& d = c.data()[0];
  if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "WORD")) c.client.asciiWaveform = false;
  else if (d.kind == scpi::DataKind::word && scpi::isMnemonic(d.text, "ASCii")) c.client.asciiWaveform = true;
  else return {-224, "WORD or ASCii"};
  return {};
}

Error waveformFormatQuery(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = c.client.asciiWaveform ? "ASC" : "WORD";
  return {};
}

Error waveformData(Command& c) {
  PicturePoints p;
  const PictureTrace* trace = nullptr;
  if (Error e = shownTrace(c, p, trace)) return e;
  if (c.client.asciiWaveform) {
    for (int i = 0; i < p.points; ++i)
      c.reply += (i ? "," : "") + scpi::number(volts(trace->raw[static_cast<std::size_t>(i)], trace->voltsPerDiv));
    return {};
  }
  std::string bytes;
  for (int i = 0; i < p.points; ++i) {
    const auto v = static_cast<uint16_t>(trace->raw[static_cast<std::size_t>(i)]);
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  }
  c.reply = scpi::definiteBlock(bytes);
  return {};
}

Error preamble(Command& c) {
  PicturePoints p;
  const PictureTrace* trace = nullptr;
  if (Error e = shownTrace(c, p, trace)) return e;
  c.reply = std::to_string(p.points) + "," + std::to_string(c.t().shown.sampleRate) + "," +
            scpi::number(volts(1, trace->voltsPerDiv));
  return {};
}

// --- Files ------------------------------------------------------------------------------

Error saveImage(Command& c) { return saveScreenFile(c, {"png", "svg"}); }
Error saveCsv(Command& c) { return saveScreenFile(c, {"csv"}); }

Error recordStart(Command& c) {
  std::string name;
  if (Error e = fileName(c, {"wav"}, name)) return e;
  Trazan& t = c.t();
  if (t.recording.recorder) return {-221, "a recording is in progress: :RECord:STOP first"};
  if (!tapOf(t) || !ownEnabled(t.f1.onoff)) return {-241, "no sound input to record"};
  TapRecorder::Options options;
  options.followLinks = false;  // what was checked above stays what is opened
  startRecording(t, c.w.folder.path() + "/" + name, options);
  return {};
}

Error recordStop(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  endRecordingTelling(c);
  return {};
}

// --- System -----------------------------------------------------------------------------

Error nextError(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = c.client.errors.pop();
  return {};
}

Error errorCount(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  c.reply = std::to_string(c.client.errors.size());
  return {};
}

Error input(Command& c) {
  if (Error e = takes(c, 0, 0)) return e;
  const char* name = c.t().capture.waveInCaps.szPname;
  const std::size_t length = strnlen(name, sizeof c.t().capture.waveInCaps.szPname);
  c.reply = scpi::quoted(c.w.input) + "," + scpi::quoted(std::string_view(name, length));
  return {};
}

}  // namespace remote
