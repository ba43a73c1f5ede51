// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration: its arithmetic, its file read strictly (a damaged or hostile file is
// refused whole, never a crash) and written whole, and the running program reading it
// again for the same input, and not for another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/calibration_store.h"
#include "dialogs/aboutbx.h"
#include "dialogs/capacite.h"
#include "platform/wavein/wave_in.h"
#include "tests/support/app_fixture.h"

namespace {

namespace fs = std::filesystem;

// Equality is exact here, not within a tolerance: with no calibration the result must be the same
// double as raw / 32768 × 4 × V/div. At 2 V/div the full scale is 8 V, so 16384 raw gives exactly
// 4 V. The raw values cover both ends of the 16-bit range, where the negative side reaches one
// step further.
TEST(CalibrationArithmetic, UncalibratedIsNominalToTheBit) {
  for (float vpd : {0.5f, 1.0f, 2.0f}) {
    const VoltScale s = calibratedScale(vpd, {});
    EXPECT_EQ(s.fullScale, nominalScale(vpd).fullScale);
    for (int raw : {-32768, -205, 1, 16384, 32767})
      EXPECT_EQ(volts(raw, s), static_cast<double>(raw) / 32768 * 4 * static_cast<double>(vpd)) << raw;
  }
  // A calibrated full scale replaces the V/div; a probe alone multiplies the nominal.
  EXPECT_DOUBLE_EQ(calibratedScale(2, {1.5, 1}).fullScale, 1.5);
  // The stored full scale is what the input itself sees; the probe ratio is applied on top, so 1.5
  // V through ×10 spans 15 V.
  EXPECT_DOUBLE_EQ(calibratedScale(2, {1.5, 10}).fullScale, 15);
  // Without a stored full scale the V/div still counts: 0.5 × 4 = 2 V nominal, times 10.
  EXPECT_DOUBLE_EQ(calibratedScale(0.5f, {std::nullopt, 10}).fullScale, 20);
}

TEST(CalibrationArithmetic, AKnownSignalReadsAsTyped) {
  // A sine of RMS 10000 raw typed as 0.5 V RMS: 0.5 V is then what it reads, through a
  // ×10 probe as well.
  for (double probe : {1.0, 10.0}) {
    // The probe is divided out of the result, since calibratedScale multiplies it back in: 0.5 ×
    // 32768 / 10000 = 1.6384 V for ×1 and 0.16384 V for ×10. Inside this loop fs is that voltage
    // and hides the filesystem alias.
    const std::optional<double> fs = fullScaleFor(10000, 0.5, probe);
    ASSERT_TRUE(fs);
    EXPECT_DOUBLE_EQ(volts(10000, calibratedScale(2, {*fs, probe})), 0.5);
  }
  EXPECT_FALSE(fullScaleFor(0, 0.5, 1)) << "nothing measured";
  EXPECT_FALSE(fullScaleFor(100, -1, 1)) << "a negative level";
  // One raw step worth 1e9 V would mean a full scale of about 3.3e13 V.
  EXPECT_FALSE(fullScaleFor(1, 1e9, 1)) << "beyond what a file holds";
  EXPECT_FALSE(fullScaleFor(100, 1, 0)) << "no probe ratio";
  // NaN compares false with everything, so a check for raw <= 0 alone would let it through.
  EXPECT_FALSE(fullScaleFor(NAN, 1, 1));
}

// The names hold what could upset a line-based format: colons, spaces, a comma and non-ASCII
// quotes. The 17-digit full scale comes back equal only if the text keeps a double's whole
// precision, as the channels are compared with ==.
TEST(CalibrationText, WrittenThenReadBackTheSame) {
  CalibrationBook book;
  book["pipewire:alsa_input.pci-0000_00_1f.3.analog-stereo"].channel[0] = {1.6329876543210987, 10};
  book["pipewire:alsa_input.pci-0000_00_1f.3.analog-stereo"].channel[1] = {std::nullopt, 0.1};
  book["file:/home/me/un fichier, avec « espaces ».wav"].channel[1] = {0.001234, 1};
  book["demo"] = {};  // nothing calibrated: not written
  const CalibrationRead r = parseCalibration(calibrationText(book));
  ASSERT_EQ(r.error, "");
  // Dropped from the expected book as well, so that equal sizes plus each name being found prove
  // that both hold the same inputs.
  book.erase("demo");
  ASSERT_EQ(r.book.size(), book.size());
  for (const auto& [name, input] : book) {
    ASSERT_TRUE(r.book.contains(name)) << name;
    EXPECT_EQ(r.book.at(name).channel, input.channel) << name;
  }
}

TEST(CalibrationText, ADamagedOrHostileFileIsRefusedWhole) {
  const std::string head = "trazan-calibration 1\n";
  const struct {
    std::string text;
    int line;
    std::string says;
  } cases[] = {
      {"", 0, "empty"},
      {"# only a comment\n", 1, "empty"},
      {"trazan-calibration 2\ninput demo\nA probe 10\n", 1, "version 2"},
      {"[calibration]\nA=1\n", 1, "not a calibration file"},
      {head + "A probe 10\n", 2, "before any input"},
      {head + "input demo\nA full-scale 1e308\n", 3, "not a number of volts"},
      {head + "input demo\nA full-scale nan\n", 3, "not a number of volts"},
      {head + "input demo\nA full-scale inf\n", 3, "not a number of volts"},
      {head + "input demo\nA full-scale -1.5\n", 3, "not a number of volts"},
      {head + "input demo\nA full-scale 0x1p3\n", 3, "not a number of volts"},
      {head + "input demo\nA full-scale 1,5\n", 3, "not a number of volts"},
      {head + "input demo\nA probe 0\n", 3, "not a ratio"},
      {head + "input demo\nA probe 1e9\n", 3, "not a ratio"},
      {head + "input demo\nA probe\n", 3, "expected"},
      {head + "input demo\nA probe 2 probe 3\n", 3, "comes twice"},
      {head + "input demo\nA gain 2\n", 3, "is not full-scale or probe"},
      {head + "input demo\nA probe 2\nA probe 3\n", 4, "comes twice"},
      {head + "input demo\nA probe 2\ninput demo\n", 4, "comes twice"},
      {head + "input \x01evil\n", 2, "control"},
      {head + "input " + std::string(2000, 'x') + "\n", 2, "1 to 1024"},
      {head + "input demo\nC probe 2\n", 3, "not input, A or B"},
      {head + std::string("input demo\0\n", 12), 0, "not a text file"},
      {head + std::string(largestCalibrationFile, '#'), 0, "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const CalibrationRead r = parseCalibration(c.text);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.line, c.line);
    EXPECT_TRUE(r.book.empty());
  }
  // What a hand may add to a file read well: comments, blank lines, CR LF, spaces.
  const CalibrationRead fine = parseCalibration("# x\r\n\r\n  trazan-calibration 1  \r\ninput  demo \r\n\tB probe 10 full-scale 2.5\r\n");
  ASSERT_EQ(fine.error, "");
  // Both settings may share a line, in either order; the file gives the probe first, the struct
  // the full scale.
  EXPECT_EQ(fine.book.at("demo").channel[1], (ChannelCalibration{2.5, 10}));
}

// A folder of its own as the configuration home, for one test.
class ConfigHome : public ::testing::Test {
 protected:
  // mkdtemp writes the name it chose into pattern, which therefore has to be a writable array. The
  // variable must point at the new folder before calibrationPath is asked, or path_ would lie in
  // the user's real configuration.
  void SetUp() override {
    char pattern[] = "/tmp/trazan-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) before_ = before;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    std::string why;
    path_ = *calibrationPath(why);
  }
  // The environment belongs to the whole test process, so the former value is put back. An empty
  // before_ means the variable was not set at all, which differs from set to an empty string.
  void TearDown() override {
    if (before_) setenv("XDG_CONFIG_HOME", before_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(home_);
  }
  void write(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string home_, path_;
  std::optional<std::string> before_;
};

TEST_F(ConfigHome, KeptWholeAndReadBackBesideOtherInputs) {
  EXPECT_EQ(path_, home_ + "/trazan/calibration.conf");
  EXPECT_EQ(readCalibrationFile(path_).error, "") << "no file yet is no error";
  InputCalibration a, b;
  a.channel[0] = {1.25, 1};
  b.channel[1] = {std::nullopt, 10};
  ASSERT_EQ(keepCalibration(path_, "alsa:hw:1,0", a), "");
  // The second input must be added to what the file already holds, not replace it; both are looked
  // up below.
  ASSERT_EQ(keepCalibration(path_, "demo", b), "");
  struct stat st {};
  ASSERT_EQ(::stat((home_ + "/trazan").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder made is the user's alone";
  CalibrationFile f = readCalibrationFile(path_);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.book.at("alsa:hw:1,0").channel, a.channel);
  EXPECT_EQ(f.book.at("demo").channel, b.channel);
  // Forgetting one input leaves the other; no temporary file is left beside it.
  ASSERT_EQ(keepCalibration(path_, "alsa:hw:1,0", {}), "");
  f = readCalibrationFile(path_);
  EXPECT_FALSE(f.book.contains("alsa:hw:1,0"));
  EXPECT_TRUE(f.book.contains("demo"));
  int files = 0;
  // Each regular file adds 1, so a leftover temporary file would make the count 2.
  for (const auto& e : fs::directory_iterator(home_ + "/trazan")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ConfigHome, AFileThatCannotBeReadIsRefusedAndLeftAsItIs) {
  const std::string damaged = "trazan-calibration 1\ninput demo\nA probe banana\n";
  write(damaged);
  const CalibrationFile f = readCalibrationFile(path_);
  EXPECT_EQ(f.error, "line 3: probe \"banana\" is not a ratio from 0.001 to 10000");
  InputCalibration c;
  c.channel[0] = {2, 1};
  // Saving has to read the file first to keep the other inputs, so a file that cannot be parsed
  // stops the save: writing anyway would lose what the user typed by hand.
  EXPECT_NE(keepCalibration(path_, "demo", c).find("left as it is"), std::string::npos);
  EXPECT_EQ(read(), damaged);

  // Neither a pipe that no one writes to nor a folder holds the reader up.
  fs::remove(path_);
  // A plain blocking open of a FIFO for reading waits until a writer comes, so a reader that did
  // this would hang the test here.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(readCalibrationFile(path_).error, "not a regular file");
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_EQ(readCalibrationFile(path_).error, "not a regular file");
}

TEST_F(ConfigHome, TheFolderFollowsTheEnvironment) {
  std::string why;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: not a base directory
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(*calibrationPath(why), "/home/someone/.config/trazan/calibration.conf");
  // The fixture restores only XDG_CONFIG_HOME, so HOME is put back by the test itself.
  setenv("HOME", home.c_str(), 1);
}

// Runs the whole program with a configuration folder of its own. The folder outlives each restart
// within a test, so a calibration kept by one run is there for the next to read.
class CalibratedProgram : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    char pattern[] = "/tmp/trazan-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    AppFixture::TearDown();
    fs::remove_all(home_);
  }
  // Order matters: the wave-in handle is read from the program, so it is closed before the program
  // is destroyed, and the device gets its new name before startUp creates the next one.
  void restart(const std::string& input) {
    if (t) waveInClose(t->capture.hWaveIn);
    t.reset();
    device->inputName = input;
    startUp();
  }
  std::string home_;
};

TEST_F(CalibratedProgram, TheSameInputIsCalibratedAfterARestartAndAnotherIsNot) {
  restart("line-in");
  // At the start's 2 V/div, 16384 raw is 4 V nominal.
  ChannelSettings& a = t->channelA;
  // The measurement is set by hand and onTick turns it into the readout, so no samples need to be
  // delivered.
  a.maxSample = 16384;
  t->f1.Timer1->onTick();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 4.0v");
  ASSERT_EQ(calibrate(*t, 0, {1.0, 1}), "");  // 1 V at full scale: 16384 raw is 0.5 V
  t->f1.Timer1->onTick();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 0.5v");

  restart("line-in");
  // The reference a belonged to the program that restart destroyed; the new one's channel has to
  // be reached through t.
  t->channelA.maxSample = 16384;
  t->f1.Timer1->onTick();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 0.5v") << "read again from the file";
  EXPECT_EQ(calibrationLines(*t), std::vector<std::string>{"Étalonnage voie A : pleine échelle 1 V"});

  restart("micro");
  t->channelA.maxSample = 16384;
  t->f1.Timer1->onTick();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 4.0v") << "another input";
  EXPECT_TRUE(calibrationLines(*t).empty());
}

TEST_F(CalibratedProgram, ARefusedFileIsSaidOnStderrAndTheVoltsAreNominal) {
  fs::create_directories(home_ + "/trazan");
  std::ofstream(home_ + "/trazan/calibration.conf") << "trazan-calibration 1\ninput test:line-in\nA full-scale 1e99\n";
  // Capture starts before the restart, since the file is read while the program starts up.
  testing::internal::CaptureStderr();
  restart("line-in");
  t->channelA.maxSample = 16384;
  t->f1.Timer1->onTick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(t->f1.VmaxA->caption(), "VM= 4.0v");
  EXPECT_NE(err.find("calibration.conf refused (line 3: full-scale \"1e99\" is not a number of volts"), std::string::npos)
      << err;
  EXPECT_NE(err.find("nominal volts"), std::string::npos) << err;
}

TEST_F(CalibratedProgram, TheCapabilityReportEndsWithTheCalibration) {
  device->caps.dwFormats = 0x0FFF;  // every line of formats: the longest report
  device->caps.wChannels = 2;
  restart("line-in");
  ASSERT_EQ(calibrate(*t, 0, {1.6329, 10}), "");
  ASSERT_EQ(calibrate(*t, 1, {std::nullopt, 10}), "");
  std::vector<std::string> lines;
  int bottom = 0, height = 0;
  // Config once the about box shows, the report read and closed, then the about box.
  bool asked = false;
  // The click on Info is followed directly by checks on the report's lines, so both dialogs must
  // be driven from inside their own event loops. This timer does so, looking every 10 ms at which
  // window is showing.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* report = dynamic_cast<Capacite*>(w)) {
        for (int i = 0; i < report->printedLineCount(); ++i) lines.push_back(report->printedLine(i).toStdString());
        bottom = report->printedLineRect(report->printedLineCount() - 1).bottom();
        height = report->height();
        report->close();
        // The about box is still open behind the report; returning leaves it to a later tick,
        // after the report has closed.
        return;
      }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* about = dynamic_cast<AboutBox*>(w);
      if (!about || !about->isVisible()) continue;
      if (!asked) {
        asked = true;
        // The click is deferred out of this handler because it can stay inside the report's event
        // loop, and a Qt timer does not fire again while its own handler is running: look would
        // never get to read and close the report. The asked flag keeps later ticks from clicking
        // again.
        QTimer::singleShot(0, about, [about] { QTest::mouseClick(about->config, Qt::LeftButton); });
      } else if (!lines.empty()) {
        about->close();
      }
    }
  });
  look.start(10);
  QTest::mouseClick(t->f1.Info, Qt::LeftButton);
  // Must stop the test when it fails: with fewer than two lines, the unsigned size() - 2 below
  // would wrap round.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Étalonnage voie A : pleine échelle 1.6329 V, sonde ×10");
  EXPECT_EQ(lines.back(), "Étalonnage voie B : pleine échelle nominale, sonde ×10");
  EXPECT_LE(bottom, height) << "the last line within the window";
}

}  // namespace
