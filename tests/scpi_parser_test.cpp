// SPDX-License-Identifier: GPL-3.0-or-later
// SCPI lines read as a standard client writes them: headers in either form and any case
// with suffixes and optional nodes, the header path across ";", arguments of each kind,
// the standard's error for each kind of mistake; lines cut from a byte stream within
// their bound; the error queue's overflow; replies' numbers and blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/line_framer.h"
#include "remote/scpi_error.h"
#include "remote/scpi_parser.h"
#include "remote/scpi_reply.h"

namespace {

using scpi::DataKind;

// A command's number is its index in this array, which is what entry() looks up. In a pattern, the
// capitals are the short form of a node, # marks where a numeric suffix goes and square brackets
// enclose a node that may be left out.
constexpr std::string_view patterns[] = {
    "*IDN", "*RST", "RUN", "TIMebase:SCALe", "CHANnel#:SCALe", "CHANnel#:GAIN", "SYSTem:ERRor[:NEXT]",
    "SYSTem:ERRor:COUNt", "MEASure:READout", "SAVE:IMAGe",
};
const scpi::CommandTable table(patterns);

// The pattern has to be spelled exactly as in the array; one that is not there gives -1, which is
// no index.
int entry(std::string_view pattern) {
  for (std::size_t i = 0; i < std::size(patterns); ++i)
    if (patterns[i] == pattern) return static_cast<int>(i);
  return -1;
}

struct Read {
  std::vector<scpi::Unit> units;
  scpi::Error error;
};

Read readLine(std::string_view line) {
  Read r;
  scpi::MessageReader reader(table, line);
  scpi::Unit u;
  while (reader.next(u, r.error)) r.units.push_back(u);
  return r;
}

TEST(ScpiParser, HeadersInEitherFormAnyCaseWithSuffixesAndOptionalNodes) {
  const struct {
    const char* line;
    const char* pattern;
    bool query;
    // One number for the # of the pattern, and an empty list where the pattern has none.
    std::vector<int> suffixes;
  } cases[] = {
      {"*IDN?", "*IDN", true, {}},
      {"*idn?", "*IDN", true, {}},
      {":TIM:SCAL 0.001", "TIMebase:SCALe", false, {}},
      {"timebase:scale?", "TIMebase:SCALe", true, {}},
      {":TimeBase:Scal?", "TIMebase:SCALe", true, {}},
      {":CHAN2:SCAL 1", "CHANnel#:SCALe", false, {2}},
      {":CHANNEL1:GAIN?", "CHANnel#:GAIN", true, {1}},
      {":CHAN:GAIN?", "CHANnel#:GAIN", true, {1}},  // a suffix left out is 1
      {":CHAN12:SCAL?", "CHANnel#:SCALe", true, {12}},
      {":SYST:ERR?", "SYSTem:ERRor[:NEXT]", true, {}},
      {":SYST:ERR:NEXT?", "SYSTem:ERRor[:NEXT]", true, {}},
      {":SYSTEM:ERROR:COUNT?", "SYSTem:ERRor:COUNt", true, {}},
      {"  RUN  ", "RUN", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Read r = readLine(c.line);
    EXPECT_FALSE(r.error) << r.error.code;
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0].command, entry(c.pattern));
    EXPECT_EQ(r.units[0].query, c.query);
    EXPECT_EQ(r.units[0].suffixes, c.suffixes);
  }
}

// After a header, one without a leading colon continues its path; a common command
// leaves the path alone; a new line starts from the root.
TEST(ScpiParser, UnitsChainedBySemicolonsFollowTheHeaderPath) {
  // Seven pieces give six units, as the empty one between the two semicolons yields nothing. GAIN
  // 150 is read under CHAN2, GAIN? still is after *RST, and :TIM and :RUN start again from the
  // root.
  const Read r = readLine(":CHAN2:SCAL 1;GAIN 150;*RST;GAIN?;:TIM:SCAL?;;:RUN");
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.units.size(), 6u);
  const int expected[] = {entry("CHANnel#:SCALe"), entry("CHANnel#:GAIN"), entry("*RST"),
                          entry("CHANnel#:GAIN"),  entry("TIMebase:SCALe"), entry("RUN")};
  for (std::size_t i = 0; i < r.units.size(); ++i) EXPECT_EQ(r.units[i].command, expected[i]) << i;
  EXPECT_EQ(r.units[1].suffixes, std::vector<int>{2}) << "the path keeps the suffix typed";
  EXPECT_EQ(r.units[3].suffixes, std::vector<int>{2});

  EXPECT_EQ(readLine("GAIN?").error.code, -113) << "each line starts from the root";
  EXPECT_EQ(readLine(":TIM:SCAL 1;RUN").error.code, -113) << "RUN is not under TIMebase";
}

TEST(ScpiParser, ArgumentsOfEachKind) {
  // The raw string hands the parser its quotes as typed: a quote doubled inside a string of the
  // same kind stands for one, and the blanks around a comma belong to no argument.
  const Read r = readLine(R"(:MEAS:READ? 1, -2.5 ,+.5,1e-3,2E+2,CHAN2,"a ""b"" c",'it''s',"")");
  ASSERT_FALSE(r.error) << r.error.code << " " << r.error.detail;
  ASSERT_EQ(r.units.size(), 1u);
  const auto& d = r.units[0].data;
  ASSERT_EQ(d.size(), 9u);
  // Compared for exact equality, so 1e-3 has to be read as the very double the compiler makes of
  // it.
  const double numbers[] = {1, -2.5, 0.5, 1e-3, 200};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d[static_cast<std::size_t>(i)].kind, DataKind::number);
    EXPECT_EQ(d[static_cast<std::size_t>(i)].number, numbers[i]);
  }
  EXPECT_EQ(d[5].kind, DataKind::word);
  EXPECT_EQ(d[5].text, "CHAN2");
  EXPECT_EQ(d[6].kind, DataKind::string);
  EXPECT_EQ(d[6].text, "a \"b\" c");
  EXPECT_EQ(d[7].text, "it's");
  EXPECT_EQ(d[8].kind, DataKind::string);
  EXPECT_EQ(d[8].text, "");
  // Bytes above 127 pass unchanged inside a string, while the same two bytes in a header are error
  // -101 in the next test.
  EXPECT_EQ(readLine(":SAVE:IMAG \"mesur\xc3\xa9.png\"").units.at(0).data.at(0).text, "mesur\xc3\xa9.png")
      << "a UTF-8 name";
}

TEST(ScpiParser, EachKindOfMistakeHasItsStandardError) {
  const struct {
    const char* line;
    // Neighbouring cases differ by where the mistake sits: a 14-letter header node is -112 but a
    // 13-letter word argument is -144, and letters after a number are -138 while a malformed
    // number is -121.
    int code;
  } cases[] = {
      {":FOO", -113},
      {"*IDN?x", -111},
      {":TIM:SCAL,1", -111},
      {":CHAN0:SCAL 1", -114},
      {":CHAN1234567:SCAL 1", -114},
      {":TIMEBASESCALES:X", -112},
      {":TIM:SCAL \x01", -101},
      {":TIM\xc3\xa9:SCAL 1", -101},
      {":TIM:SCAL 1ms", -138},
      {":TIM:SCAL 1.2.3", -121},
      {":TIM:SCAL -", -121},
      {":TIM:SCAL 1e999", -123},
      {":TIM:SCAL 1 2", -103},
      {":TIM:SCAL 1,", -102},
      {":TIM:SCAL #H1F", -104},
      {":TIM:SCAL ABCDEFGHIJKLM", -144},
      {":SAVE:IMAG \"a.png", -151},
      {":SAVE:IMAG \"a\tb\x02.png\"", -101},
      {"::TIM:SCAL 1", -102},
      {":", -102},
      {"*", -102},
  };
  for (const auto& c : cases) {
    const Read r = readLine(c.line);
    EXPECT_EQ(r.error.code, c.code) << c.line << ": " << r.error.detail;
    // Every code produced here also needs a text of its own.
    EXPECT_FALSE(scpi::errorText(r.error.code).empty()) << c.code;
  }
}

TEST(ScpiParser, ALineStopsAtItsFirstError) {
  // *IDN? comes before the mistake and is still delivered; *RST comes after it and is never read,
  // though it is valid by itself.
  const Read r = readLine("*IDN?;:FOO;*RST");
  ASSERT_EQ(r.units.size(), 1u);
  EXPECT_EQ(r.units[0].command, entry("*IDN"));
  EXPECT_EQ(r.error.code, -113);
  EXPECT_EQ(r.error.detail, "FOO");
  EXPECT_TRUE(readLine("").units.empty());
  EXPECT_FALSE(readLine(" ; ").error) << "an empty line, or empty units, are nothing";
}

TEST(ScpiParser, WordsNameTheirMnemonicInEitherForm) {
  // Starts at 0, a value neither call below should leave, so the 2 typed and the 1 for a suffix
  // left out must both come from isMnemonic.
  int suffix = 0;
  EXPECT_TRUE(scpi::isMnemonic("chan2", "CHANnel#", &suffix));
  EXPECT_EQ(suffix, 2);
  EXPECT_TRUE(scpi::isMnemonic("CHANNEL", "CHANnel#", &suffix));
  EXPECT_EQ(suffix, 1);
  EXPECT_TRUE(scpi::isMnemonic("asc", "ASCii"));
  EXPECT_TRUE(scpi::isMnemonic("Ascii", "ASCii"));
  EXPECT_FALSE(scpi::isMnemonic("ASCI", "ASCii")) << "neither the short nor the long form";
  EXPECT_FALSE(scpi::isMnemonic("ON1", "ON")) << "no suffix where the pattern takes none";
  EXPECT_EQ(table.longHeader(entry("CHANnel#:GAIN"), std::vector<int>{2}), ":CHANNEL2:GAIN");
}

// Bytes in whatever pieces the socket gives them, lines out; a line past the bound is
// said once and dropped up to its line end, what follows is read as usual.
TEST(ScpiLines, LinesAreCutAtLfWithinTheirBound) {
  // The bound leaves out the line end: 12345678 is exactly 8 bytes and passes.
  scpi::LineFramer framer(8);
  std::vector<std::string> lines;
  int overruns = 0;
  // A piece may hold several lines or only part of one, so take() reports in used how many bytes
  // it consumed and is called again with the rest. It has to consume at least one byte each time,
  // or this loop would not end.
  const auto feed = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t used = 0;
      const auto got = framer.take(bytes, used);
      bytes.remove_prefix(used);
      if (got == scpi::LineFramer::Got::line) lines.push_back(framer.line());
      if (got == scpi::LineFramer::Got::overrun) ++overruns;
    }
  };
  feed("*ID");
  // Completes the *ID held from the previous piece, and the CR before the LF is not part of the
  // line.
  feed("N?\r\n:RUN\n12345678\n");
  feed("123456789");  // one past: the line is refused before its end arrives
  // Still the same refused line, so it must not count as a second overrun.
  feed(std::string(100000, 'x'));
  // This LF only ends the dropped line and yields none. The text after it waits for the first LF
  // of the next piece, whose second LF gives the empty line.
  feed("\nlast");
  feed("\n\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"*IDN?", ":RUN", "12345678", "last", ""}));
  EXPECT_EQ(overruns, 1);
}

TEST(ScpiErrors, QueueKeepsTheOldestAndSaysWhenItOverflowed) {
  scpi::ErrorQueue q;
  EXPECT_EQ(q.pop(), "0,\"No error\"");
  // More than the queue holds, so the later errors are lost and the newest place is taken by -350.
  for (int i = 0; i < 40; ++i) q.push({-222, std::to_string(i)});
  EXPECT_EQ(q.size(), scpi::ErrorQueue::capacity);
  EXPECT_EQ(q.pop(), "-222,\"Data out of range;0\"");
  std::string last;
  while (q.size() > 0) last = q.pop();
  EXPECT_EQ(last, "-350,\"Queue overflow\"");
  // Once drained, the queue takes errors again as usual.
  q.push({-113, "say \"hi\""});
  EXPECT_EQ(q.pop(), "-113,\"Undefined header;say \"\"hi\"\"\"") << "quotes doubled inside the string";
}

TEST(ScpiReplies, NumbersReadBackAsTheSameValueAndBlocksCountTheirBytes) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {{0.001, "0.001"}, {10000, "10000"}, {-1.5, "-1.5"}, {0.000244140625, "0.000244140625"},
                 {1e40, "1e+40"},  {-0.0, "0"},      {1e-9, "1e-09"}};
  for (const auto& c : doubles) EXPECT_EQ(scpi::number(c.value), c.text);
  // Widened to double first, the value would print as about 0.000199999995, so floats need their
  // own conversion.
  EXPECT_EQ(scpi::number(0.0002f), "0.0002") << "a float's own shortest digits";
  EXPECT_EQ(scpi::number(2.0f), "2");
  // The digit after # says how many digits the byte count has: 1 then 5 for hello, 3 then 162
  // below, and an empty block still writes its count of 0.
  EXPECT_EQ(scpi::definiteBlock("hello"), "#15hello");
  EXPECT_EQ(scpi::definiteBlock(std::string(162, '\0')).substr(0, 5), "#3162");
  EXPECT_EQ(scpi::definiteBlock(""), "#10");
}

}  // namespace
