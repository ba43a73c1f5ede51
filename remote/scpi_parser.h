// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SCPI program messages, one line at a time. Headers in their short or long form
// (TIM or TIMEBASE for "TIMebase"), in any case, with numeric suffixes (CHAN2, CHANNEL1;
// 1 when left out) and optional nodes; units chained with ";", a header without a
// leading ":" continuing the path of the one before it (":CHAN1:SCAL 1;GAIN 150" is
// CHAN1:GAIN), common commands ("*IDN?") leaving that path alone. Arguments are
// decimal numbers, character data (ON, CHAN2, ASCII) and strings in either quote.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/scpi_error.h"

namespace scpi {

enum class DataKind { number, word, string };

struct Data {
  DataKind kind = DataKind::number;
  double number = 0;  // a number's value
  std::string text;   // a word as typed; a string without its quotes, a doubled quote made one
};

// One program message unit, its header found in the table.
struct Unit {
  int command = -1;  // the table's entry
  bool query = false;
  std::vector<int> suffixes;  // one per node of the entry that takes one, in order
  std::vector<Data> data;
};

// Patterns such as "*IDN", "CHANnel#:SCALe" or "SYSTem:ERRor[:NEXT]": the capitals are
// the short form, the whole word the long form, "#" a numeric suffix, brackets a node
// that may be left out. Whether an entry has a query form is its user's business.
class CommandTable {
 public:
  explicit CommandTable(std::span<const std::string_view> patterns);

  // The entry that these mnemonics spell, and their suffixes; -1 for none.
  int match(std::span<const std::string> mnemonics, std::vector<int>& suffixes) const;
  std::size_t size() const { return entries_.size(); }
  // The entry's header in long form, these suffixes written out: ":CHANNEL2:SCALE".
  std::string longHeader(int entry, std::span<const int> suffixes) const;

 private:
  struct Node {
    std::string longForm;  // in capitals
    std::size_t shortLength = 0;
    bool suffix = false;
    bool optional = false;
  };
  bool matchFrom(const std::vector<Node>& nodes, std::size_t node, std::span<const std::string> typed,
                 std::size_t at, std::vector<int>& suffixes) const;
  std::vector<std::vector<Node>> entries_;
  std::vector<bool> common_;
};

// Reads a line's units in turn. The first error ends the line: what follows it is not
// read, so nothing after a mistake runs.
class MessageReader {
 public:
  MessageReader(const CommandTable& table, std::string_view line) : table_(table), line_(line) {}
  // The next unit: true. At the end of the line, or at an error (then set), false.
  bool next(Unit& unit, Error& error);

 private:
  bool header(Unit& unit, Error& error);
  bool data(Unit& unit, Error& error);
  bool numberData(Data& d, Error& error);
  bool stringData(Data& d, Error& error);
  bool mnemonic(std::string& word, int tooLong, Error& error);
  void skipSpace();
  bool atEnd() const { return pos_ >= line_.size(); }
  char peek() const { return atEnd() ? '\0' : line_[pos_]; }
  // The error for a character where another was wanted: -101 for one that belongs in
  // no SCPI line, else the code given.
  Error unexpected(int code, std::string_view wanted) const;

  const CommandTable& table_;
  std::string_view line_;
  std::size_t pos_ = 0;
  std::vector<std::string> path_;  // of the last header, less its last node
};

// Whether a word of character data names this pattern ("CHANnel#", "ASCii"), and with
// which suffix.
bool isMnemonic(std::string_view word, std::string_view pattern, int* suffix = nullptr);

// Whether a byte may stand in a line: printable ASCII and tabs; inside strings any
// byte of 0x80 and above too (UTF-8 file names).
constexpr bool printable(unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); }

}  // namespace scpi
