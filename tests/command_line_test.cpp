// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the program's own options and Qt's before any application object, the --help
// text made from the tables, and the start zoom's bound.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "app/command_line.h"
#include "app/shortcuts.h"
#include "measure/measurements.h"
#include "platform/wavein/input_registry.h"
#include "platform/widgets/zoom.h"

namespace {

// Feeds argument lists to the option reader and compares the fields or the refusal text it gives
// back; the lists start at the first option, with no program name before it. Accepted lines are
// checked for an empty error along with their values, while the tables of refusals pin the wording
// of the messages, so rewording one means changing its row here. Other tests walk the tables that
// the --help text is made from, so a new row in them is checked without a new test. The zoom bound
// is a plain calculation tested on its own. No test leaves anything behind for another, so their
// order does not matter.
CommandLine read(std::vector<const char*> args) { return readCommandLine(args); }

TEST(CommandLine, ReadsItsOwnOptionsInBothForms) {
  const CommandLine c = read({"--input=alsa:hw:1,0", "--zoom", "1.5"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.input, "alsa:hw:1,0");
  // 1.5 has an exact binary form, as do the other fractions compared with EXPECT_EQ in these
  // tests, so no tolerance is needed.
  EXPECT_EQ(c.zoom, 1.5);
  EXPECT_FALSE(c.help || c.version);

  EXPECT_EQ(read({"--input", "demo", "--input=default"}).input, "default") << "the last one wins";
  EXPECT_EQ(read({"--input="}).input, "") << "empty is the default input";
  // With no arguments the optional holds nothing, so a missing --input can be told from one that
  // was given.
  EXPECT_FALSE(read({}).input.has_value());
  EXPECT_TRUE(read({"--version", "--help"}).help);
}

// Qt's options pass with their values, as Qt 6.4 takes them out of argv; all the rest
// is refused, and a refusal wins over --help and --version.
TEST(CommandLine, LetsQtOptionsThroughAndRefusesTheRest) {
  // A Qt value that was not taken along with its option would be left as a bare word and refused,
  // as 'fusion' is below. The list mixes values after a space, values after '=', one option
  // without a value (-reverse), and one or two dashes. --zoom=2 sits between Qt options to show
  // that the program's own are still read there.
  const CommandLine qt = read({"-platform", "offscreen", "--style=fusion", "-stylesheet", "a.qss", "-reverse",
                               "--platformtheme", "gtk3", "-qwindowgeometry", "+0+0", "--zoom=2", "-display", ":0"});
  EXPECT_EQ(qt.error, "");
  EXPECT_EQ(qt.zoom, 2);
  EXPECT_EQ(read({"-platform", "--help"}).help, false) << "--help is -platform's value there";

  // Each row holds one argument, a second or null, and the whole message expected. The rows
  // starting with --help and --version need the reading to go on after those options, or the fault
  // behind them would be missed.
  const char* refused[][3] = {
      {"--bogus", nullptr, "unknown option '--bogus'"},
      {"fusion", nullptr, "unexpected argument 'fusion'"},
      {"-input=demo", nullptr, "unknown option '-input=demo'"},
      {"-platform=xcb", nullptr, "unknown option '-platform=xcb'"},  // Qt reads no '=' there
      {"-platform", nullptr, "-platform needs a value"},
      {"--help", "--bogus", "unknown option '--bogus'"},
      {"--version", "extra", "unexpected argument 'extra'"},
      {"--bogus", "--zoom=abc", "unknown option '--bogus'"},  // the first fault is named
  };
  for (const auto& c : refused) {
    std::vector<const char*> args{c[0]};
    // The null of a one-argument row must stay out of the list, where it would count as an
    // argument.
    if (c[1]) args.push_back(c[1]);
    const CommandLine r = read(args);
    EXPECT_EQ(r.error, c[2]) << c[0];
  }
}

TEST(CommandLine, RefusesBadValues) {
  // Each row is a single argument, so "--zoom" and "--input" stand last with nothing to take as a
  // value. "2x" fails because the whole text must be a number: reading only the leading digits
  // would accept it as 2. "inf" is refused although the usual C conversions read it as a number.
  const char* cases[][2] = {{"--zoom=abc", "--zoom needs a number above 0, not 'abc'"},
                            {"--zoom=0", "--zoom needs a number above 0, not '0'"},
                            {"--zoom=2x", "--zoom needs a number above 0, not '2x'"},
                            {"--zoom=inf", "--zoom needs a number above 0, not 'inf'"},
                            {"--zoom", "--zoom needs a value: --zoom=FACTOR"},
                            {"--input", "--input needs a value: --input=INPUT"},
                            {"--help=yes", "--help takes no value"},
                            {"--trigger=once", "--trigger needs auto, normal or single, not 'once'"},
                            {"--pretrigger=95", "--pretrigger needs a percentage from 0 to 90, not '95'"},
                            {"--holdoff=-1", "--holdoff needs a number of seconds from 0 to 10, not '-1'"}};
  for (const auto& c : cases) EXPECT_EQ(read({c[0]}).error, c[1]) << c[0];
}

TEST(CommandLine, ReadsTheTriggersOptions) {
  // A decimal comma is read like a point: "12,5" gives 12.5.
  const CommandLine c = read({"--trigger=single", "--pretrigger", "12,5", "--holdoff=0.25"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.trigger, "single");
  EXPECT_EQ(c.pretrigger, 12.5);
  EXPECT_EQ(c.holdoff, 0.25);
}

// Every row of every table in --help, in English alone, within 79 columns.
TEST(CommandLine, HelpListsEveryTableRowInEnglish) {
  const std::string help = usageText();
  // The line break and two spaces tie the words to the start of a row, and the space after them
  // stops a longer form from matching: "--listen" would not be found in "--listen-address".
  const auto has = [&help](const std::string& words) {
    EXPECT_NE(help.find("\n  " + words + " "), std::string::npos) << words << "\n" << help;
  };
  for (const OptionRow& r : commandLineOptions()) has(optionForm(r, r.english));
  for (const InputKind& k : inputKinds()) has(inputForm(k, k.english));
  for (const EnvironmentRow& e : environmentVariables()) has(std::string(e.name) + "=" + std::string(e.english.value));
  for (const ShortcutRow& k : mainWindowShortcuts()) has(std::string(k.keys));
  for (const ExitStatusRow& e : exitStatuses()) has(std::to_string(e.status));

  std::istringstream lines(help);
  // size() counts bytes, so a character outside ASCII weighs more than its one column and the
  // check can only get stricter. getline has already dropped the line break.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  for (const InputKind& k : inputKinds()) {
    // A placeholder spelled the same in both languages rightly appears in the English help, so
    // searching for it would fail.
    if (k.french.argument == k.english.argument) continue;
    EXPECT_FALSE(std::regex_search(help, std::regex("\\b" + std::string(k.french.argument) + "\\b")))
        << "French placeholder " << k.french.argument;
  }
}

// Each row speaks both languages, its help uses its own placeholder, and both
// languages agree on whether there is a value.
TEST(CommandLine, EveryRowHasBothLanguagesAndUsesItsPlaceholder) {
  // An empty value means that the row takes none; the placeholder check then passes at once and
  // only the two help texts count.
  const auto check = [](std::string_view what, std::string_view enValue, std::string_view enHelp,
                        std::string_view frValue, std::string_view frHelp) {
    SCOPED_TRACE(std::string(what));
    EXPECT_FALSE(enHelp.empty());
    EXPECT_FALSE(frHelp.empty());
    EXPECT_EQ(enValue.empty(), frValue.empty());
    EXPECT_TRUE(enValue.empty() || enHelp.find(enValue) != std::string_view::npos) << enHelp;
    EXPECT_TRUE(frValue.empty() || frHelp.find(frValue) != std::string_view::npos) << frHelp;
  };
  for (const OptionRow& r : commandLineOptions())
    check(r.name, r.english.value, r.english.help, r.french.value, r.french.help);
  for (const InputKind& k : inputKinds())
    check(k.name, k.english.argument, k.english.help, k.french.argument, k.french.help);
  for (const EnvironmentRow& e : environmentVariables())
    check(e.name, e.english.value, e.english.help, e.french.value, e.french.help);
  for (const ShortcutRow& k : mainWindowShortcuts()) check(k.keys, {}, k.english, {}, k.french);
  // The view passed for the status points into a temporary string, which lives until the call to
  // check has returned.
  for (const ExitStatusRow& e : exitStatuses()) check(std::to_string(e.status), {}, e.english, {}, e.french);
}

TEST(Zoom, LargestFactorKeepsTheWindowOnTheScreen) {
  // The bound is the smaller of the two ratios of room to designed size, and never below 1. For
  // 1280 x 1024 the width gives about 2.40 and the height 3.36, so the width decides; for 1920 x
  // 1080 they give 3.60 and 3.54, so the height does. 400 x 300 gives 0.75, raised to 1. The empty
  // braces make Qt's invalid size, -1 by -1.
  const struct {
    QSize designed, room;
    double most;
  } cases[] = {
      {{534, 305}, {1280, 1024}, 1280.0 / 534},  // the width bounds it
      {{534, 305}, {1920, 1080}, 1080.0 / 305},  // the height does
      {{534, 305}, {400, 300}, 1},               // a screen smaller than the window: as designed
      {{534, 305}, {}, 1},                       // no screen known
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(largestZoom(c.designed, c.room), c.most) << c.room.width();
}

TEST(CommandLine, SnapshotTakesAFileOfAKnownFormatAndAfterOnlyWithIt) {
  // The extension is matched without regard to case, and the name is kept as typed.
  const CommandLine c = read({"--snapshot=out/Screen.PNG", "--after", "2,5"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.snapshot, "out/Screen.PNG");
  EXPECT_EQ(c.after, 2.5);
  EXPECT_EQ(read({"--snapshot=s.csv"}).after, std::nullopt) << "the default is the program's";
  // The ending must belong to the file's own name: the dot in "png.d/shot" is the folder's. The
  // last row has a valid number and is refused only because --snapshot is absent.
  const char* cases[][3] = {
      {"--snapshot=shot.jpg", "", "--snapshot needs a file ending in .png, .svg or .csv, not 'shot.jpg'"},
      {"--snapshot=png.d/shot", "", "--snapshot needs a file ending in .png, .svg or .csv, not 'png.d/shot'"},
      // A hidden file's name with no extension, as the save reads it.
      {"--snapshot=out/.png", "", "--snapshot needs a file ending in .png, .svg or .csv, not 'out/.png'"},
      {"--snapshot=s.svg", "--after=-1", "--after needs a number of seconds from 0 to 86400, not '-1'"},
      {"--snapshot=s.svg", "--after=soon", "--after needs a number of seconds from 0 to 86400, not 'soon'"},
      {"--after=1", "", "--after goes with --snapshot"},
  };
  for (const auto& k : cases) {
    std::vector<const char*> args{k[0]};
    // A row whose second text is empty passes one argument only; an empty argument would be a
    // different command line.
    if (*k[1]) args.push_back(k[1]);
    EXPECT_EQ(read(args).error, k[2]) << k[0] << " " << k[1];
  }
}

TEST(CommandLine, MeasureNamesItsFiguresAndItsOptionsGoWithIt) {
  const CommandLine all = read({"--measure"});
  EXPECT_EQ(all.error, "");
  // The assertion leaves the test here if the list is unset, since the lines below dereference it.
  ASSERT_TRUE(all.measure);
  // Without a list, --measure selects as many figures as measureCount, starting with freq.
  EXPECT_EQ(all.measure->size(), static_cast<std::size_t>(measureCount));
  EXPECT_EQ(all.measure->front(), "freq");
  EXPECT_FALSE(all.every || all.measureFor || all.measureJson);

  const CommandLine some = read({"--measure=rms,freq", "--every", "0,5", "--for=60", "--measure-format=json"});
  EXPECT_EQ(some.error, "");
  EXPECT_EQ(some.measure, (std::vector<std::string>{"rms", "freq"})) << "in the order given";
  EXPECT_EQ(some.every, 0.5);
  EXPECT_EQ(some.measureFor, 60);
  EXPECT_TRUE(some.measureJson);

  // A trailing comma leaves an empty name, which is refused like an unknown one, and a repeat is
  // found even when another figure stands between. 1e9 is read as a number and fails on the upper
  // limit of 86400.
  const char* cases[][3] = {
      {"--measure", "rms", "unexpected argument 'rms'"},  // its value only after '='
      {"--measure=bogus", "",
       "--measure: no figure 'bogus' (the figures: freq, period, rms, acrms, mean, pp, max, min, duty, rise, fall, "
       "phase, gain)"},
      {"--measure=rms,", "", "--measure: no figure ''"},
      {"--measure=rms,pp,rms", "", "--measure: 'rms' comes twice"},
      {"--measure", "--every=0", "--every needs a number of seconds from 0.001 to 86400, not '0'"},
      {"--measure", "--for=1e9", "--for needs a number of seconds from 0.001 to 86400, not '1e9'"},
      {"--measure", "--measure-format=xml", "--measure-format needs csv or json, not 'xml'"},
      {"--every=1", "", "--every goes with --measure"},
      {"--for=1", "", "--for goes with --measure"},
      {"--measure-format=csv", "", "--measure-format goes with --measure"},
      {"--measure", "--snapshot=s.png", "--measure and --snapshot do not go together"},
  };
  for (const auto& k : cases) {
    std::vector<const char*> args{k[0]};
    if (*k[1]) args.push_back(k[1]);
    const std::string error = read(args).error;
    // Only the start of the message is compared, cut to the length of the expected text, because
    // the row for the empty name leaves out what follows. A message shorter than expected still
    // fails.
    EXPECT_EQ(error.substr(0, std::string(k[2]).size()), k[2]) << k[0] << " " << k[1];
  }
  EXPECT_NE(usageText().find("\n  --measure[=LIST]  "), std::string::npos) << usageText();
}

// The port only after "=", so that "--listen" before another option takes no value
// from it; an address never from --listen itself.
TEST(CommandLine, ListenTakesAPortAndItsAddressAndFolderOnlyWithIt) {
  // 5025 is the port taken when --listen has no value.
  EXPECT_EQ(read({"--listen"}).listen, 5025);
  const CommandLine c = read({"--listen=0", "--listen-address", "::1", "--listen-folder=out"});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.listen, 0);
  EXPECT_EQ(c.listenAddress, "::1");
  EXPECT_EQ(c.listenFolder, "out");
  EXPECT_EQ(read({"--listen", "--zoom=2"}).zoom, 2);
  // The highest port passes, and 65536 below is the first one refused. The range has to be checked
  // before any narrowing to 16 bits, which would turn 65536 into 0, a port that is accepted.
  EXPECT_EQ(read({"--listen=65535", "--listen-address=192.168.1.5"}).error, "");
  // A host name such as localhost is refused because only a literal IP address will do. The last
  // two rows are well formed and fail only for want of --listen.
  const char* cases[][3] = {
      {"--listen", "5025", "unexpected argument '5025'"},
      {"--listen=65536", "", "--listen needs a port from 0 to 65535, not '65536'"},
      {"--listen=-1", "", "--listen needs a port from 0 to 65535, not '-1'"},
      {"--listen=0.0.0.0:5025", "",
       "--listen takes a port, not '0.0.0.0:5025': it listens on the loopback, and on another address only when "
       "--listen-address=ADDR names it"},
      {"--listen", "--listen-address=localhost", "--listen-address needs an IP address, not 'localhost'"},
      {"--listen-address=127.0.0.1", "", "--listen-address goes with --listen"},
      {"--listen-folder=out", "", "--listen-folder goes with --listen"},
  };
  for (const auto& k : cases) {
    std::vector<const char*> args{k[0]};
    if (*k[1]) args.push_back(k[1]);
    EXPECT_EQ(read(args).error, k[2]) << k[0] << " " << k[1];
  }
}

}  // namespace
