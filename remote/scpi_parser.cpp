// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpi_parser.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace scpi {

namespace {

// Turns a line of text into units: a command number, its suffixes and its arguments. CommandTable
// compiles its patterns once into nodes, and MessageReader walks the line with one shared
// position. For each unit, next() has header() gather the mnemonics and look them up in the table,
// then data() read the arguments. The path kept between units lets a header leave out its leading
// nodes, so units have to be read in order.
constexpr std::size_t longestMnemonic = 12;  // the standard's bound, headers and words alike

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool space(char c) { return c == ' ' || c == '\t'; }

std::string upperCase(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}

// A typed mnemonic's letters and its numeric suffix: "CHAN12" is CHAN and 12, "CHAN"
// CHAN and none (0). A suffix too long to be one is -1.
struct Typed {
  std::string_view name;
  int suffix = 0;
};

// Digits are taken from the end only, so "A1B2" is A1B and 2. The suffix is 0 for none typed, -1
// for an unusable one such as "CHAN0", else the number.
Typed split(std::string_view word) {
  if (word.starts_with('*')) word.remove_prefix(1);  // a common command's
  std::size_t end = word.size();
  while (end > 0 && digit(word[end - 1])) --end;
  Typed t{word.substr(0, end), 0};
  const std::string_view digits = word.substr(end);
  if (digits.empty()) return t;
  // Six digits at most keep the sum below within an int; leading zeros count toward the six.
  if (digits.size() > 6) {
    t.suffix = -1;
    return t;
  }
  for (char c : digits) t.suffix = t.suffix * 10 + (c - '0');
  if (t.suffix == 0) t.suffix = -1;  // suffixes count from 1
  return t;
}

bool sameLetters(std::string_view typed, std::string_view spelled) {
  if (typed.size() != spelled.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (upper(typed[i]) != upper(spelled[i])) return false;
  return true;
}

// The capitals a pattern's word starts with: its short form.
std::size_t shortLengthOf(std::string_view word) {
  std::size_t n = 0;
  while (n < word.size() && !(word[n] >= 'a' && word[n] <= 'z')) ++n;
  return n;
}

}  // namespace

// Each pass takes one node off the front of the pattern. For "SYSTem:ERRor[:NEXT]" the second pass
// stops at the bracket; the third drops it and the colon inside and marks NEXT optional. Patterns
// are letters and the marks * : [ ] # alone, as nothing else moves the loop on.
CommandTable::CommandTable(std::span<const std::string_view> patterns) {
  for (std::string_view p : patterns) {
    std::vector<Node> nodes;
    const bool common = p.starts_with('*');
    if (common) p.remove_prefix(1);
    if (p.starts_with(':')) p.remove_prefix(1);
    while (!p.empty()) {
      Node n;
      if (p.starts_with('[')) {
        n.optional = true;
        p.remove_prefix(1);
        if (p.starts_with(':')) p.remove_prefix(1);
      }
      std::size_t end = 0;
      while (end < p.size() && letter(p[end])) ++end;
      const std::string_view word = p.substr(0, end);
      n.longForm = upperCase(word);
      n.shortLength = shortLengthOf(word);
      p.remove_prefix(end);
      if (p.starts_with('#')) {
        n.suffix = true;
        p.remove_prefix(1);
      }
      if (p.starts_with(']')) p.remove_prefix(1);
      if (p.starts_with(':')) p.remove_prefix(1);
      nodes.push_back(std::move(n));
    }
    entries_.push_back(std::move(nodes));
    common_.push_back(common);
  }
}

// Matches node by node with backtracking: an optional node is first tried as typed, then as left
// out. Success needs both the pattern and the mnemonics used up; on failure suffixes is back to
// the length it had on entry.
bool CommandTable::matchFrom(const std::vector<Node>& nodes, std::size_t node, std::span<const std::string> typed,
                             std::size_t at, std::vector<int>& suffixes) const {
  if (node == nodes.size()) return at == typed.size();
  const Node& n = nodes[node];
  const std::size_t mark = suffixes.size();
  if (at < typed.size()) {
    const Typed t = split(typed[at]);
    const bool named = sameLetters(t.name, n.longForm) ||
                       sameLetters(t.name, std::string_view(n.longForm).substr(0, n.shortLength));
    if (named && (n.suffix || t.suffix == 0)) {
      // A suffix of -1 goes in too, so that CHAN0 is found and header() can answer -114 rather
      // than -113.
      if (n.suffix) suffixes.push_back(t.suffix == 0 ? 1 : t.suffix);
      if (matchFrom(nodes, node + 1, typed, at + 1, suffixes)) return true;
      suffixes.resize(mark);
    }
  }
  if (!n.optional) return false;
  // A node left out still fills its place, which keeps the suffixes lined up with the entry's
  // suffix nodes.
  if (n.suffix) suffixes.push_back(1);
  if (matchFrom(nodes, node + 1, typed, at, suffixes)) return true;
  suffixes.resize(mark);
  return false;
}

// Entries are tried in table order and the first match wins. Common commands are compared only
// with common entries, since split() drops the star and "IDN" would otherwise match "*IDN".
int CommandTable::match(std::span<const std::string> mnemonics, std::vector<int>& suffixes) const {
  const bool common = !mnemonics.empty() && mnemonics[0].starts_with('*');
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    if (common_[e] != common) continue;
    suffixes.clear();
    if (matchFrom(entries_[e], 0, mnemonics, 0, suffixes)) return static_cast<int>(e);
  }
  suffixes.clear();
  return -1;
}

// The entry must be a valid index, not the -1 of a failed match. Optional nodes are written out as
// well, and a suffix node beyond the end of suffixes gets no number.
std::string CommandTable::longHeader(int entry, std::span<const int> suffixes) const {
  std::string s = common_[static_cast<std::size_t>(entry)] ? "*" : "";
  std::size_t k = 0;
  for (const Node& n : entries_[static_cast<std::size_t>(entry)]) {
    if (!common_[static_cast<std::size_t>(entry)]) s += ":";
    s += n.longForm;
    if (n.suffix && k < suffixes.size()) s += std::to_string(suffixes[k++]);
  }
  return s;
}

// True can come with a suffix of -1, as for CHAN0 against "CHANnel#", so the caller has to check
// the range. A suffix left out gives 1, a pattern without "#" gives 0.
bool isMnemonic(std::string_view word, std::string_view pattern, int* suffix) {
  const bool takesSuffix = pattern.ends_with('#');
  if (takesSuffix) pattern.remove_suffix(1);
  const Typed t = split(word);
  if (t.suffix != 0 && !takesSuffix) return false;
  if (!sameLetters(t.name, pattern) && !sameLetters(t.name, pattern.substr(0, shortLengthOf(pattern)))) return false;
  if (suffix) *suffix = !takesSuffix ? 0 : t.suffix == 0 ? 1 : t.suffix;
  return true;
}

Error MessageReader::unexpected(int code, std::string_view wanted) const {
  if (atEnd()) return {code, std::string(wanted)};
  const auto c = static_cast<unsigned char>(line_[pos_]);
  if (!printable(c)) return {-101, "byte " + std::to_string(c) + " at column " + std::to_string(pos_ + 1)};
  return {code, std::string(wanted) + " at column " + std::to_string(pos_ + 1)};
}

void MessageReader::skipSpace() {
  while (!atEnd() && space(line_[pos_])) ++pos_;
}

// Suffix digits count toward the bound of 12. The caller chooses the code for a word too long:
// -112 in a header, -144 in an argument.
bool MessageReader::mnemonic(std::string& word, int tooLong, Error& error) {
  const std::size_t start = pos_;
  if (!letter(peek())) {
    error = unexpected(-102, "a mnemonic expected");
    return false;
  }
  while (!atEnd() && (letter(line_[pos_]) || digit(line_[pos_]) || line_[pos_] == '_')) ++pos_;
  word = std::string(line_.substr(start, pos_ - start));
  if (word.size() > longestMnemonic) {
    error = {tooLong, word.substr(0, longestMnemonic) + "...: 12 characters at most"};
    return false;
  }
  return true;
}

bool MessageReader::header(Unit& unit, Error& error) {
  std::vector<std::string> typed;
  std::string word;
  if (peek() == '*') {
    ++pos_;
    if (!mnemonic(word, -112, error)) return false;
    typed.push_back("*" + word);
  } else {
    if (peek() == ':') {
      ++pos_;
    } else {
      typed = path_;
    }
    for (;;) {
      if (!mnemonic(word, -112, error)) return false;
      typed.push_back(word);
      if (peek() != ':') break;
      ++pos_;
    }
  }
  if (peek() == '?') {
    unit.query = true;
    ++pos_;
  }
  if (!atEnd() && peek() != ';' && !space(peek())) {
    error = unexpected(-111, "a space, \";\" or the end of the line expected after the header");
    return false;
  }
  unit.command = table_.match(typed, unit.suffixes);
  if (unit.command < 0) {
    std::string spelled;
    for (const std::string& t : typed) spelled += (spelled.empty() || t.starts_with('*') ? "" : ":") + t;
    error = {-113, spelled + (unit.query ? "?" : "")};
    return false;
  }
  for (int suffix : unit.suffixes)
    if (suffix < 1) {
      error = {-114, "a suffix counts from 1"};
      return false;
    }
  // Saved only once the header is found and its suffixes are in range. After ":A:B:C" the path is
  // A, B; a following "D:E" is looked up as A, B, D, E and leaves A, B, D.
  if (!typed[0].starts_with('*')) path_.assign(typed.begin(), typed.end() - 1);
  return true;
}

// Scans the number by hand to find its end and choose the error, then has from_chars convert
// exactly that stretch. At the end of the line peek() gives a null character, which stops the
// digit loops.
bool MessageReader::numberData(Data& d, Error& error) {
  const std::size_t start = pos_;
  if (peek() == '+' || peek() == '-') ++pos_;
  bool digits = false;
  while (digit(peek())) {
    ++pos_;
    digits = true;
  }
  if (peek() == '.') {
    ++pos_;
    while (digit(peek())) {
      ++pos_;
      digits = true;
    }
  }
  if (!digits) {
    error = {-121, "no digits at column " + std::to_string(start + 1)};
    return false;
  }
  if (peek() == 'e' || peek() == 'E') {
    const std::size_t e = pos_++;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!digit(peek())) {
      // A letter after the mantissa that starts no exponent is a unit, as "1E" alone is.
      pos_ = e;
    }
    while (digit(peek())) ++pos_;
  }
  if (letter(peek())) {
    error = {-138, "a plain number, in the command's own unit"};
    return false;
  }
  if (!atEnd() && peek() != ',' && peek() != ';' && !space(peek())) {
    error = unexpected(-121, "a digit, \",\" or \";\" expected in a number");
    return false;
  }
  std::string_view text = line_.substr(start, pos_ - start);
  const bool negative = text.starts_with('-');
  // from_chars takes no leading plus, so signs are stripped here and a minus is put back at the
  // end.
  if (text.starts_with('+') || negative) text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    error = {-123, std::string(line_.substr(start, pos_ - start))};
    return false;
  }
  if (ec != std::errc() || end != text.data() + text.size()) {
    error = {-121, std::string(line_.substr(start, pos_ - start))};
    return false;
  }
  d.kind = DataKind::number;
  d.number = negative ? -value : value;
  return true;
}

// Called with pos_ on the opening quote, which decides the closing one; the other kind is plain
// text inside.
bool MessageReader::stringData(Data& d, Error& error) {
  const char quote = line_[pos_++];
  d.kind = DataKind::string;
  for (;;) {
    if (atEnd()) {
      error = {-151, "a string without its closing quote"};
      return false;
    }
    const char c = line_[pos_];
    if (c == quote) {
      ++pos_;
      // A second quote right after the first stands for one character: 'it''s' gives it's.
      if (peek() != quote) return true;
      ++pos_;
      d.text += quote;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    if (!printable(u) && u < 0x80) {
      error = {-101, "byte " + std::to_string(u) + " in a string"};
      return false;
    }
    d.text += c;
    ++pos_;
  }
}

// Needs at least one argument, and one after each comma, so "1," ends in -102. It stops at
// whatever follows an argument other than a comma and leaves that for next() to judge.
bool MessageReader::data(Unit& unit, Error& error) {
  for (;;) {
    skipSpace();
    Data d;
    const char c = peek();
    if (digit(c) || c == '+' || c == '-' || c == '.') {
      if (!numberData(d, error)) return false;
    } else if (letter(c)) {
      d.kind = DataKind::word;
      if (!mnemonic(d.text, -144, error)) return false;
    } else if (c == '"' || c == '\'') {
      if (!stringData(d, error)) return false;
    } else if (c == '#') {
      error = {-104, "no block or based number is taken here"};
      return false;
    } else {
      error = unexpected(-102, "an argument expected");
      return false;
    }
    unit.data.push_back(std::move(d));
    skipSpace();
    if (peek() != ',') return true;
    ++pos_;
  }
}

// False with error unset is the end of the line, so the caller must look at error to tell the two
// apart. A failure is not remembered here and may leave unit partly filled: after an error the
// caller has to drop the unit and stop reading.
bool MessageReader::next(Unit& unit, Error& error) {
  unit = Unit{};
  error = Error{};
  for (;;) {
    skipSpace();
    if (atEnd()) return false;
    if (peek() != ';') break;
    ++pos_;  // an empty unit, between two ";" or at the start
  }
  if (!header(unit, error)) return false;
  skipSpace();
  if (!atEnd() && peek() != ';' && !data(unit, error)) return false;
  // With "1 2" data() returns at the 2, which is answered here with -103.
  if (!atEnd() && peek() != ';') {
    error = unexpected(-103, "\",\" or \";\" expected between arguments");
    return false;
  }
  if (!atEnd()) ++pos_;
  return true;
}

}  // namespace scpi
