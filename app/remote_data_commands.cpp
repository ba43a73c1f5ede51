// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen shows (readouts, waveform), the files of it, and the system's queries.
#include <cstring>
#include <span>

#include "app/calibration_control.h"
#include "app/save_screen.h"
#include "app/measure_control.h"
#include "app/recording.h"
#include "app/drawn_points.h"
#include "app/remote_command.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/replace_file.h"
#include "platform/widgets/save_dialog.h"
#include "remote/listen_folder.h"
#include "remote/scpi_reply.h"

namespace remote {

namespace {
// The channel's points in the picture on the screen, and how many it has.
Error shownTrace(Command& c, int& channel, std::span<const int16_t>& points) {
  // The channel is numbered from 1, as a script names it, while the picture's samples are indexed
  // from 0; hence the channel - 1 below and in the callers.
  if (Error e = channelArgument(c, channel)) return e;
  const DrawnPoints p = drawnPoints(c.t().shown);
  // Tested before the channel's own points, so a client with nothing drawn at all is told to :RUN,
  // while one that asks for a channel left out of the picture gets -221.
  if (p.points == 0) return {-230, "nothing has been on the screen yet: :RUN first"};
  // A span owns no samples: both callers are done with it before they return.
  points = p.samples(c.t().shown, channel - 1);
  if (points.empty()) return {-221, std::string(nameOf(channel)) + " is not on the screen"};
  return {};
}

// The name of a file for the folder, with one of these extensions.
Error fileName(Command& c, std::initializer_list<std::string_view> extensions, std::string& name) {
  // The second call runs only if the first gave no error, so e is the first thing wrong and
  // stringAt is not asked for an argument that is missing.
  if (Error e = takes(c, 1, 1); e || (e = stringAt(c, 0, name))) return e;
  // The folder has its say before the extension does, so a name it refuses is answered with its
  // own reason, even when the extension is wrong too.
  if (const std::string why = c.w.folder.refusal(name); !why.empty()) return {-257, name + ": " + why};
  const std::string ext = extensionOf(name);
  std::string wanted;
  for (std::string_view x : extensions) {
    // The match is exact. The extensions passed over build up the text of the refusal: png and svg
    // give ".png or .svg".
    if (ext == x) return {};
    wanted += (wanted.empty() ? "." : " or .") + std::string(x);
  }
  return {-257, name + ": a name ending in " + wanted};
}

Error saveScreenFile(Command& c, std::initializer_list<std::string_view> extensions) {
  std::string name, why;
  if (Error e = fileName(c, extensions, name)) return e;
  // The whole content is made in memory before the folder is touched, so a picture that cannot be
  // made (-200) leaves a file of that name as it was. A failure to write it is told apart as -250.
  const std::optional<std::string> bytes = screenFile(c.t(), name, why);
  if (!bytes) return {-200, name + ": " + why};
  // The folder goes in as its open descriptor with the bare name that fileName checked, not as a
  // joined path.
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
  // Frequency, maximum, minimum: the order of the three fields in the reply, the same for both
  // channels.
  const Label* labels[3] = {f.freqA, f.VmaxA, f.VminA};
  if (channel == 2) {
    labels[0] = f.freqB;
    labels[1] = f.VmaxB;
    labels[2] = f.VminB;
  }
  // The label's text goes out as it stands, not as a number. Quoted text is never empty, so an
  // empty reply marks the first field, the one with no comma before it.
  for (const Label* l : labels) c.reply += (c.reply.empty() ? "" : ",") + scpi::quoted(l->caption());
  return {};
}

Error waveformFormat(Command& c) {
  if (Error e = takes(c, 1, 1)) return e;
  const scpi::Data& d = c.data()[0];
  // The choice is kept with the client, so one connection's format does not change what another
  // reads.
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
  int channel = 0;
  std::span<const int16_t> points;
  if (Error e = shownTrace(c, channel, points)) return e;
  if (c.client.asciiWaveform) {
    // In the volts of the CSV's columns: the picture's own, with the input's calibration.
    const VoltScale scale = passScale(c.t(), c.t().shown, channel - 1);
    // One number per point, with commas between them. The raw format below leaves the scaling to
    // the script, which finds the factor in the preamble.
    for (std::size_t i = 0; i < points.size(); ++i) c.reply += (i ? "," : "") + scpi::number(volts(points[i], scale));
    return {};
  }
  std::string bytes;
  // Two bytes per point, the low one first: -2 is 0xfffe and goes out as fe ff. The cast to
  // unsigned keeps the sign out of the shift.
  for (const int16_t raw : points) {
    const auto v = static_cast<uint16_t>(raw);
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  }
  // The samples may hold any byte value, a line end included, so the block states its length in
  // front. That length is in bytes, twice the number of points.
  c.reply = scpi::definiteBlock(bytes);
  return {};
}

Error preamble(Command& c) {
  int channel = 0;
  std::span<const int16_t> points;
  if (Error e = shownTrace(c, channel, points)) return e;
  const ChannelCalibration& cal = inputCalibration(c.t()).channel[static_cast<std::size_t>(channel - 1)];
  // Points, samples per second, volts per raw unit, 1 when the calibration has a full scale and 0
  // when not, then the probe's factor. Scripts read the fields by position, so the order has to
  // stay.
  c.reply = std::to_string(points.size()) + "," + std::to_string(c.t().shown.sampleRate) + "," +
            scpi::number(voltsPerRawUnit(c.t(), channel - 1)) + "," + (cal.fullScale ? "1" : "0") + "," +
            scpi::number(cal.probe);
  return {};
}

// --- Files ------------------------------------------------------------------------------

Error saveImage(Command& c) { return saveScreenFile(c, {"png", "svg"}); }
Error saveCsv(Command& c) { return saveScreenFile(c, {"csv"}); }

Error recordStart(Command& c) {
  std::string name;
  if (Error e = fileName(c, {"wav"}, name)) return e;
  Trazan& t = c.t();
  // A recorder that exists is a recording in progress; it is left alone and the new name is
  // refused.
  if (t.recording.recorder) return {-221, "a recording is in progress: :RECord:STOP first"};
  if (!tapOf(t) || !ownEnabled(t.f1.onoff)) return {-241, "no sound input to record"};
  TapRecorder::Options options;
  options.followLinks = false;  // what was checked above stays what is opened
  // Here the folder's path is put before the name, which fileName has already held to the folder's
  // rules and to .wav.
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
  // The queue is the client's own, and the entry read is taken off it, so a script repeats the
  // query to go through them.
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
  // As --input would name it with nothing left for a server to choose, or as the user
  // named it when the input cannot tell.
  std::string resolved = c.t().waveIn ? c.t().waveIn->inputName() : std::string();
  if (resolved.empty()) resolved = c.w.input;
  const char* name = c.t().capture.waveInCaps.szPname;
  // szPname is an array of fixed size: strnlen stops at its end, so a name that fills it with no
  // closing zero is not read past.
  const std::size_t length = strnlen(name, sizeof c.t().capture.waveInCaps.szPname);
  c.reply = scpi::quoted(resolved) + "," + scpi::quoted(std::string_view(name, length));
  return {};
}

}  // namespace remote
