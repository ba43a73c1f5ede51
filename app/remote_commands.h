// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SCPI commands of the instrument, one table. Each works the main window's own
// controls as the user's click or key would (an option selected, a box ticked, a number
// typed into a box and Enter), so the screen, the readouts and the script never
// disagree, and only where the user could: a greyed control is refused with -221.
#include <span>
#include <string>
#include <string_view>

#include "remote/scpi_error.h"

class ListenFolder;
struct Trazan;

// What every client of the socket shares.
struct RemoteWorld {
  Trazan& t;
  const ListenFolder& folder;  // where :SAVE and :RECord write
  std::string input;           // the input as the command line or TRAZAN_INPUT named it
  // The most a line's replies may come to: a line asking for more stops with -223, so
  // that a client reading all it asks for is never dropped as one that reads nothing.
  std::size_t longestReply = 64 * 1024 - 1;
  int clients = 0;  // connected now
};

// One client's own: its errors and its waveform format.
struct RemoteClient {
  scpi::ErrorQueue errors;
  bool asciiWaveform = false;  // :WAVeform:FORMat ASCii
};

// Runs one line of a client's units in turn: the replies of its queries, joined by ";",
// or empty for none. The first error goes to the client's queue and ends the line.
std::string runRemoteLine(RemoteWorld& w, RemoteClient& c, std::string_view line);

// The table's patterns ("CHANnel#:SCALe"), in its order.
std::span<const std::string_view> remotePatterns();
// Each command's header as the README writes it: ":CHANnel<n>:SCALe", "*IDN?",
// ":SYSTem:ERRor[:NEXT]?"; a command with both forms once, as ":TIMebase:SCALe[?]".
std::span<const std::string> remoteHeaders();
