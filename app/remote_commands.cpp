// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remote_commands.h"

#include <vector>

#include "app/remote_command.h"

namespace {

using namespace remote;

// Runs a client's line unit by unit through one fixed table, and derives from that table the
// pattern and header lists other code can ask for. A row's position is the shared key: the parser
// is built from the patterns in row order, and the command index it gives back subscripts the rows
// directly. A null handler marks a form the command does not have.
struct Row {
  std::string_view pattern;
  Handler set;
  Handler query;
};

constexpr Row rows[] = {
    {"*IDN", nullptr, identify},
    {"*RST", reset, nullptr},
    {"*OPC", nullptr, operationComplete},
    {"*CLS", clearStatus, nullptr},
    {"RUN", run, nullptr},
    {"STOP", stop, nullptr},
    {"SINGle", single, nullptr},
    {"TIMebase:SCALe", timeBase, timeBaseQuery},
    {"CHANnel#:DISPlay", channelDisplay, channelDisplayQuery},
    {"CHANnel#:SCALe", voltsPerDiv, voltsPerDivQuery},
    {"CHANnel#:GAIN", gain, gainQuery},
    {"CHANnel#:OFFSet", offset, offsetQuery},
    {"CHANnel#:GROUnd", ground, groundQuery},
    {"DISPlay:XY", xy, xyQuery},
    {"TRIGger:LEVel", triggerLevel, triggerLevelQuery},
    {"TRIGger:MODE", triggerMode, triggerModeQuery},
    {"TRIGger:SOURce", triggerSource, triggerSourceQuery},
    {"TRIGger:SLOPe", triggerSlope, triggerSlopeQuery},
    {"TRIGger:HOLDoff", triggerHoldoff, triggerHoldoffQuery},
    {"TRIGger:HYSTeresis", triggerHysteresis, triggerHysteresisQuery},
    {"TRIGger:PRETrigger", pretrigger, pretriggerQuery},
    {"TRIGger:STATus", nullptr, triggerStatusQuery},
    {"MEASure:READout", nullptr, readout},
    {"MEASure:FREQuency", nullptr, measurement},
    {"MEASure:PERiod", nullptr, measurement},
    {"MEASure:VRMS", nullptr, measurement},
    {"MEASure:VACRms", nullptr, measurement},
    {"MEASure:VAVG", nullptr, measurement},
    {"MEASure:VPP", nullptr, measurement},
    {"MEASure:VMAX", nullptr, measurement},
    {"MEASure:VMIN", nullptr, measurement},
    {"MEASure:DUTY", nullptr, measurement},
    {"MEASure:RISE", nullptr, measurement},
    {"MEASure:FALL", nullptr, measurement},
    {"MEASure:PHASe", nullptr, measurement},
    {"MEASure:GAIN", nullptr, measurement},
    {"MEASure:STATistics", nullptr, statistics},
    {"MEASure:STATistics:RESet", statisticsReset, nullptr},
    {"WAVeform:FORMat", waveformFormat, waveformFormatQuery},
    {"WAVeform:DATA", nullptr, waveformData},
    {"WAVeform:PREamble", nullptr, preamble},
    {"SAVE:IMAGe", saveImage, nullptr},
    {"SAVE:CSV", saveCsv, nullptr},
    {"RECord:STARt", recordStart, nullptr},
    {"RECord:STOP", recordStop, nullptr},
    {"SYSTem:ERRor[:NEXT]", nullptr, nextError},
    {"SYSTem:ERRor:COUNt", nullptr, errorCount},
    {"SYSTem:INPut", nullptr, input},
};

// Built on the first call and never changed after, so the span handed out by remotePatterns stays
// valid. The views point at the string literals of the rows.
const std::vector<std::string_view>& patterns() {
  static const std::vector<std::string_view> made = [] {
    std::vector<std::string_view> p;
    for (const Row& r : rows) p.push_back(r.pattern);
    return p;
  }();
  return made;
}

const scpi::CommandTable& table() {
  static const scpi::CommandTable made(patterns());
  return made;
}

}  // namespace

std::string runRemoteLine(RemoteWorld& w, RemoteClient& client, std::string_view line) {
  scpi::MessageReader reader(table(), line);
  scpi::Unit unit;
  Error error;
  std::string replies;
  while (reader.next(unit, error)) {
    const Row& row = rows[unit.command];
    const Handler handler = unit.query ? row.query : row.set;
    // The header is known but not in this form: "*RST?" finds a null query and "*IDN" without its
    // question mark a null set, and both end the line with -113.
    if (!handler) {
      error = {-113, table().longHeader(unit.command, unit.suffixes) + (unit.query ? "?: no query" : ": a query only")};
      break;
    }
    Command c{w, client, unit, {}};
    error = handler(c);
    if (error) break;
    if (!unit.query) continue;
    // The 1 stands for the separator and is counted even for the first reply: at the default limit
    // of 65535, a lone reply of 65534 bytes passes and one of 65535 is refused.
    if (replies.size() + 1 + c.reply.size() > w.longestReply) {
      error = {-223, "the replies of a line come to " + std::to_string(w.longestReply) + " bytes at most"};
      // Only this error drops the replies already gathered; after any other, those of the earlier
      // units are still returned. Units already run keep their effect either way.
      replies.clear();
      break;
    }
    replies += (replies.empty() ? "" : ";") + c.reply;
  }
  if (error) client.errors.push(std::move(error));
  return replies;
}

std::span<const std::string_view> remotePatterns() { return patterns(); }

std::span<const std::string> remoteHeaders() {
  static const std::vector<std::string> headers = [] {
    std::vector<std::string> h;
    for (const Row& r : rows) {
      // Star commands take no leading colon. "CHANnel#:GAIN", having both handlers, becomes
      // ":CHANnel<n>:GAIN[?]", while "RUN", with a set only, becomes ":RUN".
      std::string s = r.pattern.starts_with('*') ? "" : ":";
      for (char ch : r.pattern) s += ch == '#' ? std::string("<n>") : std::string(1, ch);
      s += r.set && r.query ? "[?]" : r.query ? "?" : "";
      h.push_back(s);
    }
    return h;
  }();
  return headers;
}
