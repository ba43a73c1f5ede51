// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/capacite.h"

#include <cstring>
#include <string_view>

#include "dialogs/picture.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_palette.h"
#include "platform/wavein/utf8.h"
#include "platform/wavein/wave_in.h"

namespace {

// Numbers as the report's text output writes them: a space where a minus would stand,
// and one space after.
std::string printed(int value) { return (value < 0 ? "" : " ") + std::to_string(value) + " "; }

// A number converted to text: the same sign position, nothing after.
std::string converted(int value) { return (value < 0 ? "" : " ") + std::to_string(value); }

// Turns the capability record of wave-input device 0 into lines of French text and shows them in a
// modal window. showCapabilities() refreshes the caller's record, has capabilityReportLines()
// format it, appends the lines of the optional callback, and prints the result before the window
// opens. The record's 16-bit words pass through a signed conversion first, so 65535 is written as
// -1.
int16_t asSigned(uint16_t word) { return static_cast<int16_t>(word); }

}  // namespace

std::string formatDescription(uint32_t format) {
  switch (format) {
    case WAVE_FORMAT_1M08: return "11,025 kHz, Mono,    8 bits";
    case WAVE_FORMAT_1S08: return "11,025 kHz, Stéréo,  8 bits";
    case WAVE_FORMAT_1M16: return "11,025 kHz, Mono,   16 bits";
    case WAVE_FORMAT_1S16: return "11,025 kHz, Stéréo, 16 bits";
    case WAVE_FORMAT_2M08: return "22,05  kHz, Mono,    8 bits";
    case WAVE_FORMAT_2S08: return "22,05  kHz, Stéréo,  8 bits";
    case WAVE_FORMAT_2M16: return "22,05  kHz, Mono,   16 bits";
    case WAVE_FORMAT_2S16: return "22,05  kHz, Stéréo, 16 bits";
    case WAVE_FORMAT_4M08: return "44,1   kHz, Mono,    8 bits";
    case WAVE_FORMAT_4S08: return "44,1   kHz, Stéréo,  8 bits";
    case WAVE_FORMAT_4M16: return "44,1   kHz, Mono,   16 bits";
    case WAVE_FORMAT_4S16: return "44,1   kHz, Stéréo, 16 bits";
    default: return {};
  }
}

// The version word is split into high and low byte by 256: 1074 gives 4 and 50. A negative word
// keeps its sign in the remainder: -255 gives 0 and -255.
std::vector<std::string> capabilityReportLines(const WAVEINCAPS& caps) {
  // The record is packed: its fields are read by value, never through references.
  const int16_t version = asSigned(caps.vDriverVersion);
  const uint32_t formats = caps.dwFormats;
  char name[sizeof caps.szPname];
  std::memcpy(name, caps.szPname, sizeof name);
  // A name that fills the whole array has no terminator; the bound stops the count at the array's
  // end.
  const std::size_t nameLength = strnlen(name, sizeof name);

  std::vector<std::string> lines;
  lines.push_back("ID Fabricant du gestionnaire : " + printed(asSigned(caps.wMid)));
  lines.push_back("ID Produit : " + printed(asSigned(caps.wPid)));
  // Integer division and remainder both follow the dividend's sign.
  lines.push_back("Version du gestionnaire : " + printed(version / 256) + "." + printed(version % 256));
  lines.push_back("Nom Produit : " + utf8Displayable({name, nameLength}));
  lines.push_back("Formats wave reconnus en acquisition : ");
  // Walks the twelve standard bits from the lowest up, so rates rise down the list. A mask of
  // 0xC00 has bits 10 and 11 set and lists 44.1 kHz 16-bit mono, then stereo. Higher bits are
  // ignored, having no description.
  for (int bit = 0; bit < 12; ++bit) {
    const uint32_t format = uint32_t{1} << bit;
    if (formats & format) lines.push_back("    " + formatDescription(format));
  }
  lines.push_back("Nombre de canaux : " + converted(asSigned(caps.wChannels)));
  return lines;
}

Capacite::Capacite() : Form("capacite") {
  setCaption("Capacitée materielle");
  setWindowIcon(dialogIcon());
  setBackColor(defaultWindowColour());
  setTextFont(fontByName("Times New Roman", 10));
  Okcapa = new CommandButton(this, "Okcapa", "Ok", {3720, 3960, 1092, 492});
  Okcapa->onClick = [this] { close(); };
}

void showCapabilities(WAVEINCAPS& record, const ReportEnd& end) {
  Capacite report;
  report.setOuterWidth(5000);
  report.setOuterHeight(5000);
  report.centreOnScreen();

  // Writes straight into the caller's record, so what is read here stays there after the report
  // closes.
  const MMRESULT result = waveInGetDevCaps(0, &record, sizeof(WAVEINCAPS));
  if (result > 0) {
    // Zeroed first, so the message is an empty string if no error text gets written.
    char text[120] = {};
    waveInGetErrorText(result, text, sizeof text);
    messageBox(text, "Probléme Matérielle : waveInGetDevCaps ");
  }

  report.cls();
  std::vector<std::string> lines = capabilityReportLines(record);
  // Calling an empty std::function throws, hence the test. The callback runs after the device
  // query and its lines go below the report's own.
  if (end)
    for (std::string& line : end()) lines.push_back(std::move(line));
  for (const std::string& line : lines) {
    report.setTextFontSize(10);
    report.print(line);
  }
  // Everything is printed before this call because it does not return until the window is closed.
  report.showModal();
}
