// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the program's own options, before Qt has taken its own and after.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

CommandLine read(std::vector<const char*> args, UnknownOptions unknown = UnknownOptions::refuse) {
  return readCommandLine(args, unknown);
}

TEST(CommandLine, ReadsItsOwnOptionsInBothForms) {
  const CommandLine c = read({"--input=alsa:hw:1,0", "--zoom", "1.5"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.input, "alsa:hw:1,0");
  EXPECT_EQ(c.zoom, 1.5);
  EXPECT_FALSE(c.help || c.version);

  EXPECT_EQ(read({"--input", "demo", "--input=default"}).input, "default") << "the last one wins";
  EXPECT_EQ(read({"--input="}).input, "") << "empty is the default input";
  EXPECT_FALSE(read({}).input.has_value());
  EXPECT_TRUE(read({"--version", "--help"}).help);
}

TEST(CommandLine, LeavesUnknownOptionsToQtThenRefusesThem) {
  const CommandLine before = read({"-style", "fusion", "--bogus", "--zoom=2"}, UnknownOptions::leave);
  EXPECT_EQ(before.error, "");
  EXPECT_EQ(before.zoom, 2);
  EXPECT_EQ(read({"--bogus"}).error, "unknown option '--bogus'");
  EXPECT_EQ(read({"fusion"}).error, "unexpected argument 'fusion'");
  EXPECT_EQ(read({"-input=demo"}).error, "unknown option '-input=demo'") << "only the long form is ours";
}

TEST(CommandLine, RefusesBadValuesEvenBeforeQt) {
  const char* cases[][2] = {{"--zoom=abc", "--zoom needs a number above 0, not 'abc'"},
                            {"--zoom=0", "--zoom needs a number above 0, not '0'"},
                            {"--zoom=2x", "--zoom needs a number above 0, not '2x'"},
                            {"--zoom=inf", "--zoom needs a number above 0, not 'inf'"},
                            {"--zoom", "--zoom needs a value: --zoom=FACTOR"},
                            {"--input", "--input needs a value: --input=INPUT"},
                            {"--help=yes", "--help takes no value"}};
  for (const auto& c : cases) EXPECT_EQ(read({c[0]}, UnknownOptions::leave).error, c[1]) << c[0];
}

TEST(CommandLine, SnapshotTakesAFileOfAKnownFormatAndAfterOnlyWithIt) {
  const CommandLine c = read({"--snapshot=out/Screen.PNG", "--after", "2,5"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.snapshot, "out/Screen.PNG");
  EXPECT_EQ(c.after, 2.5);
  EXPECT_EQ(read({"--snapshot=s.csv"}).after, std::nullopt) << "the default is the program's";
  const char* cases[][3] = {
      {"--snapshot=shot.jpg", "", "--snapshot needs a file ending in .png, .svg or .csv, not 'shot.jpg'"},
      {"--snapshot=png.d/shot", "", "--snapshot needs a file ending in .png, .svg or .csv, not 'png.d/shot'"},
      {"--snapshot=s.svg", "--after=-1", "--after needs a number of seconds from 0 to 86400, not '-1'"},
      {"--snapshot=s.svg", "--after=soon", "--after needs a number of seconds from 0 to 86400, not 'soon'"},
      {"--after=1", "", "--after goes with --snapshot"},
  };
  for (const auto& k : cases) {
    std::vector<const char*> args{k[0]};
    if (*k[1]) args.push_back(k[1]);
    EXPECT_EQ(read(args, UnknownOptions::leave).error, k[2]) << k[0] << " " << k[1];
  }
}

}  // namespace
