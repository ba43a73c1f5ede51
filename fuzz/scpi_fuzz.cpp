// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a client's stream of SCPI lines. Cut into lines in pieces of any size,
// they must give the same lines as at once; every unit read must read back the same
// from its canonical form; run on the real window (offscreen, a scripted device), a
// line must leave every option's field what its selected option says, the capture at
// the time base's rate, and the client's queue within its bound.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QTimer>

#include "app/app_state.h"
#include "app/channel_tables.h"
#include "app/main_loop.h"
#include "app/recording.h"
#include "app/remote_commands.h"
#include "fuzz/offscreen_app.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"
#include "remote/line_framer.h"
#include "remote/listen_folder.h"
#include "remote/scpi_parser.h"
#include "remote/scpi_reply.h"

namespace {

Trazan* instrument = nullptr;
RemoteWorld* world = nullptr;
constexpr std::size_t longest = 4096;

[[noreturn]] void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "remote line: %s (\"%.*s\")\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

std::vector<std::string> framed(std::string_view bytes, const uint8_t* pieces, std::size_t count) {
  scpi::LineFramer framer(longest);
  std::vector<std::string> lines;
  std::size_t k = 0;
  while (!bytes.empty()) {
    const std::size_t piece = count ? 1 + pieces[k++ % count] % 13 : bytes.size();
    std::string_view now = bytes.substr(0, piece);
    bytes.remove_prefix(now.size());
    while (!now.empty()) {
      std::size_t used = 0;
      const auto got = framer.take(now, used);
      now.remove_prefix(used);
      if (got == scpi::LineFramer::Got::line) lines.push_back(framer.line());
      if (got == scpi::LineFramer::Got::overrun) lines.push_back("<overrun>");
    }
  }
  return lines;
}

// The unit written out again as a careful client would: its header in long form from
// the root, each argument in its plainest form.
std::string canonical(const scpi::CommandTable& table, const scpi::Unit& u) {
  std::string s = table.longHeader(u.command, u.suffixes) + (u.query ? "?" : "");
  for (std::size_t i = 0; i < u.data.size(); ++i) {
    const scpi::Data& d = u.data[i];
    s += i == 0 ? " " : ",";
    if (d.kind == scpi::DataKind::number) {
      char buf[64];
      s.append(buf, std::to_chars(buf, buf + sizeof buf, d.number).ptr);
    } else if (d.kind == scpi::DataKind::word) {
      s += d.text;
    } else {
      s += scpi::quoted(d.text);
    }
  }
  return s;
}

bool same(const scpi::Unit& a, const scpi::Unit& b) {
  if (a.command != b.command || a.query != b.query || a.suffixes != b.suffixes || a.data.size() != b.data.size())
    return false;
  for (std::size_t i = 0; i < a.data.size(); ++i)
    if (a.data[i].kind != b.data[i].kind || a.data[i].number != b.data[i].number || a.data[i].text != b.data[i].text)
      return false;
  return true;
}

// Every unit the line holds up to its first error reads back the same alone.
void checkReadsBack(std::string_view line) {
  static const scpi::CommandTable table(remotePatterns());
  scpi::MessageReader reader(table, line);
  scpi::Unit u, again;
  scpi::Error e;
  while (reader.next(u, e)) {
    const std::string text = canonical(table, u);
    scpi::MessageReader second(table, text);
    scpi::Error e2;
    if (!second.next(again, e2) || !same(u, again)) fail("a unit reads back otherwise from its canonical form", text);
  }
  if (e && scpi::errorText(e.code).empty()) fail("an error the standard does not name", line);
}

int checkedRow(const ControlGroup<SSOption>& group, int base, int rows) {
  for (int k = 0; k < rows; ++k)
    if (group(base + k).isChecked()) return k;
  return -1;
}

// What the window shows and what the instrument holds agree.
void checkAgree(Trazan& t, std::string_view line) {
  const F1& f = t.f1;
  for (int base : {0, 10}) {
    const ChannelSettings& c = base == 0 ? t.channelA : t.channelB;
    const int volts = checkedRow(f.ddp, base, static_cast<int>(voltsTable.size()));
    const int trigger = checkedRow(f.trigA, base, static_cast<int>(triggerTable.size()));
    if (volts < 0 || voltsTable[static_cast<std::size_t>(volts)].voltsPerDiv != c.voltsPerDiv)
      fail("volts per division differ from the option shown", line);
    if (trigger < 0 || triggerTable[static_cast<std::size_t>(trigger)].triggerLevel != c.triggerLevel)
      fail("the trigger level differs from the option shown", line);
    if ((f.terre(base / 10).value() != 0) != (c.groundFactor == 0)) fail("ground differs from Terre", line);
  }
  bool rated = false;
  for (const TimeBaseRow& r : timeBaseTable)
    rated = rated || (r.timePerDiv == t.channelA.timePerDiv && r.sampleRate == t.capture.captureParams.sampleRate);
  if (!rated || t.channelA.timePerDiv != t.channelB.timePerDiv) fail("the time base is no row of the table", line);
  if ((f.voiecadrea->isEnabled()) != (f.ABselect(0).value() != 0)) fail("channel A's panel and its box differ", line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startOffscreenApplication();
  initWidgetDefaults();
  auto* layer = new WaveInLayer(&wakeEventPump);  // lives as long as the process
  ScriptedDevice& device = installScriptedDevice();
  instrument = new Trazan(layer);
  bindEvents(*instrument);
  startUp(*instrument);
  // A card filling its buffers as a real one does, so that a time-base change's wait
  // for the buffer in progress ends.
  auto* feeder = new QTimer;
  QObject::connect(feeder, &QTimer::timeout, [&device] { device.deliver(std::vector<int16_t>(400, 0)); });
  feeder->start(1);
  static std::string folderPath;
  char name[] = "/tmp/trazan-scpi-fuzz-XXXXXX";
  if (!mkdtemp(name)) std::abort();
  folderPath = name;
  std::atexit([] { std::filesystem::remove_all(folderPath); });
  auto* folder = new ListenFolder;
  std::string why;
  if (!folder->open(folderPath, why)) std::abort();
  world = new RemoteWorld{*instrument, *folder, "fuzz"};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (framed(bytes, nullptr, 0) != framed(bytes, data, size)) fail("lines depend on how the bytes came", "");

  Trazan& t = *instrument;
  RemoteClient client;
  runRemoteLine(*world, client, "*RST");
  for (const std::string& line : framed(bytes, nullptr, 0)) {
    if (line == "<overrun>") continue;
    checkReadsBack(line);
    const std::string reply = runRemoteLine(*world, client, line);
    if (client.errors.size() > scpi::ErrorQueue::capacity) fail("the error queue grew past its bound", line);
    if (reply.find('\n') != std::string::npos && reply.find('#') == std::string::npos)
      fail("a reply of more than one line", line);
    checkAgree(t, line);
    if (t.running) mainLoopPass(t);  // a picture for the waveform to come from
  }
  endRecordingQuietly(t);
  return 0;
}
