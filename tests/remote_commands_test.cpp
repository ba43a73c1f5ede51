// SPDX-License-Identifier: GPL-3.0-or-later
// The SCPI commands against the real window on a scripted device: each command works
// the control a user would and its query reads the setting back; a command the user
// could not give (a greyed control, a value no control has) is refused with the
// standard's error and changes nothing; *RST brings back the start-up window; the
// waveform is the CSV's samples; the save commands write only inside their folder.
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/handlers.h"
#include "app/calibration_control.h"
#include "app/save_screen.h"
#include "app/measure_control.h"
#include "app/remote_commands.h"
#include "app/samples_csv.h"
#include "app/trigger_control.h"
#include "app/version.h"
#include "platform/wavein/wave_in.h"
#include "platform/widgets/own_enabled.h"
#include "remote/listen_folder.h"
#include "remote/scpi_reply.h"
#include "scope/labels.h"
#include "tests/support/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// Two flat channels at 0 raw, which SetUp feeds so that the device's waiting buffer comes back.
std::vector<int16_t> silence() {
  return frames([](int) { return 0; }, [](int) { return 0; });
}

// Channel A a step up at sample 10, channel B a ramp: a picture with known points.
std::vector<int16_t> stepAndRamp() {
  // A is -8200 at sample 9 and 8270 at sample 10. The small slope after the step keeps
  // neighbouring samples different (8270, 8277, ...), so a waveform shifted by one point fails the
  // comparison. B runs from -9000 to 8910 and so stays within 16 bits.
  return frames([](int i) { return static_cast<int16_t>(i < 10 ? -8200 : 8200 + 7 * i); },
                [](int i) { return static_cast<int16_t>(-9000 + 90 * i); });
}

// Binary mode keeps the bytes as they are on disk, so a PNG or a file with \r\n can be compared
// exactly. A file that cannot be opened gives an empty string, which then fails the comparison.
std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The start-up window with one client attached, talking through runRemoteLine() with no socket
// between them. A test sends lines with send(), takes errors with error() and compares state()
// before and after.
class Remote : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // mkdtemp() writes the name it chose over the X's, so this has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/remote-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    home = name;
    fs::create_directory(home / "folder");
    // A calibration a test makes is kept in a configuration home of its own.
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) configBefore = before;
    // Set before startUp(), so that nothing the program looks up in its configuration home comes
    // from the user's own settings.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::string why;
    ASSERT_TRUE(folder.open((home / "folder").string(), why)) << why;
    startUp();
    // Made last, because it is built on the window startUp() creates and on the folder opened
    // above.
    world = std::make_unique<RemoteWorld>(RemoteWorld{*t, folder, "test"});
    feed(silence());  // a time-base change waits for the buffer in the device's hands
  }
  // The world goes first because it refers to the window that the base class then takes down. The
  // temporary tree is removed last, once nothing is left that could still write into it.
  void TearDown() override {
    world.reset();
    AppFixture::TearDown();
    if (configBefore.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", configBefore.c_str(), 1);
    fs::remove_all(home);
  }

  // The replies to a line, and the error it left (0 for none).
  std::string send(std::string_view line) { return runRemoteLine(*world, client, line); }
  // Takes one error off the client's queue and keeps the number before the comma: -222,"..." gives
  // -222, and an empty queue's 0,"No error" gives 0. Since each call removes an entry, a second
  // call returning 0 proves there was a single error.
  int error() {
    const std::string e = client.errors.pop();
    return std::stoi(e.substr(0, e.find(',')));
  }

  // Every setting the window shows and the records hold, to tell whether anything changed.
  std::string state() {
    // The bars and commas keep neighbouring values apart, so that two different sets of settings
    // cannot run together into the same string.
    F1& f = t->f1;
    std::ostringstream s;
    for (auto [i, o] : f.ms) s << o->isChecked();
    for (auto [i, o] : f.trigA) s << o->isChecked();
    for (auto [i, o] : f.ddp) s << o->isChecked();
    for (auto [i, b] : f.terre) s << b->isChecked();
    for (auto [i, b] : f.ABselect) s << b->isChecked() << b->isEnabled();
    for (auto [i, b] : f.reglage) s << "|" << b->textUtf8();
    s << "|" << f.xy->isChecked() << t->running << f.voiecadrea->isEnabled() << f.voiecadreb->isEnabled()
      << f.TempscadreB->isEnabled() << f.TrigCadreB->isEnabled();
    for (const ChannelSettings* c : {&t->channelA, &t->channelB})
      s << "|" << c->timePerDiv << "," << c->triggerLevel << "," << c->gain << "," << c->shiftX << ","
        << c->shiftY << "," << c->groundFactor << "," << c->voltsPerDiv;
    return s.str();
  }

  // The parent of the folder the commands may write in. A file that slipped out by one level would
  // land here, where the tests look for it and TearDown removes it.
  fs::path home;
  // Empty when the variable was not set, in which case TearDown unsets it again.
  std::string configBefore;
  ListenFolder folder;
  // Held by pointer so that a test which starts the program a second time can build a new one on
  // the new window.
  std::unique_ptr<RemoteWorld> world;
  RemoteClient client;
};

TEST_F(Remote, EachCommandWorksItsControlAndItsQueryReadsItBack) {
  F1& f = t->f1;
  EXPECT_EQ(send("*IDN?"), std::string("Trazan,Trazan,0,") + programVersion);

  // Counted first because the start-up has already opened the device. The new rate also follows
  // from the division: 10 samples in 5 ms make 2000 a second.
  const auto opened = device->openedRates().size();
  // A header after a semicolon without its own colon continues at the level of the one before, so
  // SCAL? here is :TIMEBASE:SCAL?. Long and short spellings are both accepted.
  EXPECT_EQ(send(":TIMEBASE:SCALE 5e-3;SCAL?"), "0.005");
  EXPECT_TRUE(f.ms(4).isChecked());
  EXPECT_EQ(t->channelB.timePerDiv, 0.005f);
  ASSERT_EQ(device->openedRates().size(), opened + 1) << "the click's close and open";
  EXPECT_EQ(device->openedRates().back(), 2000u);

  // Setting commands add nothing to the reply, so four queries give four fields joined by
  // semicolons. The offset reads back as 2 and not 2.5 because the query gives the rounded
  // setting, while the box keeps the text typed.
  EXPECT_EQ(send(":CHAN1:SCAL 0.5;SCAL?;GAIN 150;GAIN?;OFFS 2.5,-3;OFFS?;GROU ON;GROU?"), "0.5;150;2,-3;1");
  EXPECT_TRUE(f.ddp(0).isChecked());
  EXPECT_EQ(f.reglage(0).textUtf8(), "150") << "typed and entered, as the box shows it";
  EXPECT_EQ(t->channelA.gain, 1.5f);
  EXPECT_EQ(f.reglage(1).textUtf8(), "2.5");
  EXPECT_EQ(t->channelA.shiftX, 2) << "the box's rounding, halves to even";
  EXPECT_EQ(t->channelA.groundFactor, 0);
  EXPECT_TRUE(f.terre(0).isChecked());

  // One division of level is 8000 raw here, so -2 becomes -16000. OFF is stored as 0.
  EXPECT_EQ(send(":TRIG:LEV -2;LEV?"), "-2");
  EXPECT_TRUE(f.trigA(3).isChecked());
  EXPECT_EQ(t->channelA.triggerLevel, -16000);
  EXPECT_EQ(send(":TRIG:LEV off;LEV?"), "OFF");
  EXPECT_EQ(t->channelA.triggerLevel, 0);

  EXPECT_EQ(send(":CHAN2:DISP ON;DISP?"), "1");
  EXPECT_TRUE(f.voiecadreb->isEnabled()) << "the on/off handler ran";
  EXPECT_FALSE(f.TempscadreB->isEnabled()) << "with both on, B follows A";
  EXPECT_EQ(send(":DISP:XY 1;XY?"), "1");
  EXPECT_FALSE(f.ABselect(0).isEnabled()) << "Y/X locks both channels on";
  // The order matters. Y/X has to go off before channel A can be switched off, and A has to be off
  // before the time base and trigger commands reach B's own controls. A colon after the semicolon
  // starts again from the root.
  EXPECT_EQ(send(":DISP:XY OFF;:CHAN1:DISP 0;:CHAN2:SCAL 1;:TIM:SCAL 0.1;:TRIG:LEV 2;:CHAN1:DISP?"), "0");
  EXPECT_TRUE(f.ms(18).isChecked()) << "channel B alone: its own time base";
  EXPECT_TRUE(f.ms(4).isChecked()) << "channel A's group keeps its row";
  EXPECT_EQ(t->channelB.triggerLevel, 16000);
  EXPECT_EQ(t->channelB.voltsPerDiv, 1.0f);
  EXPECT_EQ(send(":TIM:SCAL?;:TRIG:LEV?;*OPC?"), "0.1;2;1");
  EXPECT_EQ(error(), 0);
}

// Each refusal with its code, and nothing changed by it.
TEST_F(Remote, ACommandTheUserCouldNotGiveIsRefusedAndChangesNothing) {
  // Each case is a line to prepare the window, the line to refuse and the error it must leave. A
  // time base that no button has gives -222, but a trigger level that no button has gives -224,
  // the same as an unknown word.
  const struct {
    const char* setUp;
    const char* line;
    int code;
  } cases[] = {
      {"", ":TIM:SCAL 0.003", -222},
      {"", ":TIM:SCAL", -109},
      {"", ":TIM:SCAL ON", -104},
      {"", ":CHAN2:SCAL 1", -221},     // channel B is off: its panel is greyed
      {"", ":CHAN2:GAIN 50", -221},
      {"", ":CHAN2:GROU ON", -221},
      {"", ":CHAN1:SCAL 3", -222},
      {"", ":CHAN3:SCAL 1", -114},
      {"", ":CHAN1:DISP MAYBE", -224},
      {"", ":CHAN1:GAIN 1e50", -222},
      {"", ":CHAN1:OFFS 40000,0", -222},
      {"", ":CHAN1:OFFS 1", -109},
      {"", ":CHAN1:OFFS 1,2,3", -108},
      {"", ":TRIG:LEV 1", -224},
      {"", "*IDN? 1", -108},
      {"", "*RST?", -113},
      {"", ":RUN?", -113},
      {"", ":WAV:DATA? CHAN1", -230},  // nothing drawn yet
      {"", ":WAV:DATA? CHAN3", -114},
      {"", ":WAV:FORM BYTE", -224},
      {":DISP:XY ON", ":CHAN1:DISP OFF", -221},
      {":CHAN1:DISP OFF", ":TIM:SCAL 0.01", -221},  // no channel on: no time base to click
      {":CHAN1:DISP OFF", ":TRIG:LEV 0", -221},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts from the start-up window, so the order of the table does not matter. The
    // check after the preparing line makes sure that the error read later belongs to the refused
    // line.
    send("*RST");
    send(c.setUp);
    ASSERT_EQ(error(), 0);
    // Taken after the preparing line, so that only what the refused line changes can make a
    // difference.
    const std::string before = state();
    EXPECT_EQ(send(c.line), "");
    EXPECT_EQ(error(), c.code);
    EXPECT_EQ(error(), 0) << "one error";
    EXPECT_EQ(state(), before);
  }
}

TEST_F(Remote, ALineRunsUpToItsFirstError) {
  // The reply already earned by the first GAIN? is still returned, while the GAIN 70 after the
  // unknown header is not run, so the gain stays at 0.5. The error names the header without its
  // leading colon.
  EXPECT_EQ(send(":CHAN1:GAIN 50;GAIN?;:CHAN1:BOGUS;:CHAN1:GAIN 70;GAIN?"), "50");
  EXPECT_EQ(client.errors.pop(), "-113,\"Undefined header;CHAN1:BOGUS\"");
  EXPECT_EQ(t->channelA.gain, 0.5f);

  // One reply of 22 bytes would fit, but two and their semicolon do not. The whole line then gives
  // no reply, not even the first one.
  world->longestReply = 40;  // two replies of *IDN? are 45 bytes
  EXPECT_EQ(send("*IDN?;*IDN?"), "") << "no reply cut short";
  EXPECT_EQ(error(), -223);
}

TEST_F(Remote, AnInputWithoutTheFastestRateRefusesItsTimeBase) {
  // The device is closed before its window goes, and the capabilities are changed before the
  // second start-up because that is when the program asks for them. The two formats left stop at
  // 22.05 kHz, too slow for the 0.2 ms button.
  waveInClose(t->capture.hWaveIn);
  t.reset();
  device->caps.dwFormats = WAVE_FORMAT_1S16 | WAVE_FORMAT_2S16;
  startUp();
  // The previous world refers to the window just destroyed, so no line may be sent until this one
  // replaces it.
  world = std::make_unique<RemoteWorld>(RemoteWorld{*t, folder, "test"});
  send(":TIM:SCAL 0.0002");
  EXPECT_EQ(client.errors.pop(), "-221,\"Settings conflict;0.2ms is not offered by this input\"");
  EXPECT_FALSE(t->f1.ms(0).isChecked());
}

// The trigger window's settings, as its own controls set them; the level follows the
// source channel outside Auto, where the user could click it.
TEST_F(Remote, TriggerCommandsSetTheTriggerWindowsSettings) {
  EXPECT_EQ(send(":TRIG:MODE NORM;SOUR CHAN2;SLOP NEG;HOLD 0.25;HYST 0.2;PRET 50;"
                 ":TRIG:MODE?;SOUR?;SLOP?;HOLD?;HYST?;PRET?;STAT?"),
            "NORM;CHAN2;NEG;0.25;0.2;50;STOP");
  // The settings are read from the program itself as well as through the queries, so a query that
  // merely echoed its command would not pass. The source counts from 0: CHAN2 is 1.
  const TriggerSettings s = triggerSettings(*t);
  EXPECT_EQ(s.mode, TriggerMode::normal);
  EXPECT_EQ(s.source, 1);
  EXPECT_EQ(s.slope, Slope::falling);
  EXPECT_EQ(s.holdoff, 0.25);
  EXPECT_EQ(s.pretrigger, 50);
  EXPECT_EQ(error(), 0);

  // With both channels on, B's trigger options are greyed even though B is the source, so the
  // level is refused. Once A is off they can be used, and the level goes to B while A keeps its
  // start-up value of 1.
  send(":CHAN2:DISP ON;:TRIG:LEV 2");
  EXPECT_EQ(client.errors.pop(), "-221,\"Settings conflict;Voie B's Trigger options are greyed: it follows Voie A's\"");
  send(":CHAN1:DISP OFF;:TRIG:LEV 2");
  EXPECT_EQ(t->channelB.triggerLevel, 16000) << "the source channel's options";
  EXPECT_EQ(t->channelA.triggerLevel, 1);

  const struct {
    const char* line;
    int code;
  } refused[] = {{":TRIG:HOLD 11", -222}, {":TRIG:HYST -0.1", -222}, {":TRIG:PRET 95", -222},
                 {":TRIG:MODE FAST", -224}, {":TRIG:SLOP UP", -224},  {":TRIG:SOUR CHAN3", -114},
                 {":TRIG:STAT", -113}};
  for (const auto& r : refused) {
    send(r.line);
    EXPECT_EQ(error(), r.code) << r.line;
  }
  send("*RST");
  EXPECT_EQ(send(":TRIG:MODE?;SOUR?;SLOP?;HOLD?;HYST?;PRET?"), "AUTO;CHAN1;POS;0;0.05;0");
}

TEST_F(Remote, SingleShotWaitsForItsEdgeThenStops) {
  // The automatic feeding would supply buffers of its own. From here on the device gets just what
  // the test feeds, so WAIT can be checked before any edge exists.
  stopFeeding();
  send(":TRIG:LEV 0;:SINGLE");
  EXPECT_EQ(error(), 0);
  EXPECT_TRUE(t->running) << "armed as ON arms it";
  EXPECT_EQ(send(":TRIG:STAT?"), "WAIT");
  // Constant at -8000, below the level of 0, so the signal never crosses it.
  feed(frames([](int) { return static_cast<int16_t>(-8000); }, [](int) { return static_cast<int16_t>(0); }));
  pumpFor(100);
  EXPECT_EQ(send(":TRIG:STAT?"), "WAIT") << "no edge yet";
  // A square wave: an edge in every buffer.
  feed(frames([](int i) { return static_cast<int16_t>(i % 50 < 25 ? -8000 : 8000); },
              [](int) { return static_cast<int16_t>(0); }));
  // The low and high halves last 25 samples each, so a buffer of 200 rises at samples 25, 75, 125
  // and 175. The loop is passed only while running, because the single shot switches the scope off
  // by itself once it has its picture.
  ASSERT_TRUE(pumpUntil([&] {
    if (t->running) mainLoopPass(*t);
    return send(":TRIG:STAT?") == "STOP";
  }));
  EXPECT_GT(t->shown.passes, 0u) << "its picture is on the screen";
  EXPECT_FALSE(t->running);
  EXPECT_EQ(send(":WAV:PRE? CHAN1").substr(0, 9), "81,10000,");
}

// The Mesures window's figures as it reads them, in the input's calibrated volts; a
// figure the picture cannot give reads 9.91e37; the statistics count every picture.
TEST_F(Remote, MeasurementsAreTheMesuresWindowsFigures) {
  stopFeeding();
  // A period of 20 samples puts the peaks on samples 5 and 15 exactly, so the peak figures can be
  // checked almost without tolerance: 16384 / 32768 * 8 V is 4 V. B's delay of 5 samples is a
  // quarter of the period, hence 90 degrees.
  const auto sine = [](double amplitude, int delay) {
    return [=](int i) { return static_cast<int16_t>(std::nearbyint(amplitude * std::sin(2 * M_PI * (i - delay) / 20))); };
  };
  // 500 Hz at 10000/s on A at 4 V peak (2 V/div); B a quarter period later at half of it.
  const std::vector<int16_t> tone = frames(sine(16384, 0), sine(8192, 5));
  // Asked for before the pictures are passed, so that all three of them are in the statistics
  // checked below. The last line of the test withdraws the request.
  wantMeasurements(*t, MeasureReader::remote, true);  // as each connected client does
  send(":CHAN2:DISP ON;:RUN");
  for (int i = 0; i < 3; ++i) pass(tone);
  const auto number = [&](const std::string& q) { return std::stod(send(q)); };
  EXPECT_NEAR(number(":MEAS:FREQ? CHAN1"), 500, 1e-6);
  EXPECT_NEAR(number(":MEAS:PER?"), 0.002, 1e-12);
  EXPECT_NEAR(number(":MEAS:VPP? CHAN1"), 8, 1e-12);
  EXPECT_NEAR(number(":MEAS:VRMS? CHAN1"), 4 / std::sqrt(2.0), 1e-4) << "of 16-bit samples";
  EXPECT_NEAR(number(":MEAS:VMAX? CHAN2"), 2, 1e-12);
  EXPECT_NEAR(number(":MEAS:PHAS?"), 90, 0.5) << "B lags A";
  EXPECT_NEAR(number(":MEAS:GAIN?"), 20 * std::log10(0.5), 0.01);
  EXPECT_EQ(send(":MEAS:FREQ? CHAN1"), scpi::number(shownMeasurement(*t, Measure::frequency, 0).value));
  // The last field of the statistics is the number of pictures counted. After the reset below it
  // is 0 and the five figures before it have no value.
  EXPECT_EQ(send(":MEAS:STAT? FREQ,CHAN1").substr(send(":MEAS:STAT? FREQ,CHAN1").rfind(',') + 1), "3");
  send(":MEAS:STAT:RES");
  EXPECT_EQ(send(":MEAS:STAT? VPP"), "9.91e+37,9.91e+37,9.91e+37,9.91e+37,9.91e+37,0");

  send(":CHAN2:DISP OFF");
  pass(tone);
  EXPECT_EQ(send(":MEAS:FREQ? CHAN2"), "9.91e+37") << "a channel off gives no figure";
  EXPECT_EQ(send(":MEAS:PHAS?"), "9.91e+37");
  // Phase compares the two channels, so naming one is a parameter too many.
  send(":MEAS:PHAS? CHAN1");
  EXPECT_EQ(error(), -108);
  send(":MEAS:STAT? SPEED");
  EXPECT_EQ(error(), -224);

  // Calibrated, the volts follow: 1 V at full scale through a probe of 10.
  ASSERT_EQ(calibrate(*t, 0, {1.0, 10}), "");
  // The calibration is checked on a new picture. Full scale is now 1 V times the probe's 10, so
  // 16384 raw, half of it, reads 5 V. In the preamble a raw step is 10 / 32768 V, followed by 1
  // for calibrated and 10 for the probe.
  pass(tone);
  EXPECT_NEAR(number(":MEAS:VMAX? CHAN1"), 5, 1e-9);
  EXPECT_EQ(send(":WAV:PRE? CHAN1"), "81,10000,0.00030517578125,1,10");
  EXPECT_EQ(error(), 0);
  wantMeasurements(*t, MeasureReader::remote, false);
}

TEST_F(Remote, ResetBringsBackTheStartUpWindow) {
  const std::string atStart = state();
  // Changes channel A's settings first. B is then switched on, and Y/X comes last because it locks
  // both channels on.
  send(":RUN;:TIM:SCAL 0.02;:CHAN1:GAIN 30;OFFS 5,6;SCAL 1;GROU 1;:TRIG:LEV 2;:CHAN2:DISP 1;:DISP:XY 1;"
       ":WAV:FORM ASC");
  // Y/X is left first so that A can be switched off. The time base and trigger level then go to
  // B's own groups, so that the reset has both channels to restore.
  send(":DISP:XY 0;:CHAN1:DISP 0;:CHAN2:SCAL 0.5;GAIN 200;OFFS -7,8;GROU 1;:TIM:SCAL 0.05;:TRIG:LEV -2");
  ASSERT_EQ(error(), 0);
  // Without this check, commands that did nothing would let the comparison after the reset pass.
  ASSERT_NE(state(), atStart);
  send("*RST");
  EXPECT_EQ(error(), 0);
  EXPECT_EQ(state(), atStart);
  // The sample rate and the waveform format are not part of state(), so they are checked on their
  // own.
  EXPECT_EQ(t->capture.captureParams.sampleRate, 10000);
  EXPECT_EQ(send(":WAV:FORM?"), "WORD");
}

// The waveform is the CSV's raw column (and its volts in ASCII); the readout the
// window's own labels; the preamble what the picture was drawn with.
TEST_F(Remote, WaveformIsThePicturesSamplesAsTheCsvGivesThem) {
  // Without the automatic feeding, the picture passed below stays on the screen through all the
  // comparisons.
  stopFeeding();
  send(":CHAN2:DISP ON;:CHAN2:SCAL 0.5;:RUN");
  ASSERT_EQ(error(), 0);
  ASSERT_TRUE(t->running);
  pass(stepAndRamp());
  std::vector<std::vector<std::string>> rows;
  std::istringstream csv(samplesCsv(t->shown, shownVolts(*t), "now"));
  for (std::string line; std::getline(csv, line);)
    if (!line.starts_with("#") && !line.starts_with("t_s")) {
      std::vector<std::string> fields;
      // The CSV's lines end in \r\n and getline() leaves the \r, so the last character is dropped.
      // The fields used below are A's volts and raw value at 1 and 2, and B's at 3 and 4.
      std::stringstream cells(line.substr(0, line.size() - 1));
      for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
      rows.push_back(fields);
    }
  ASSERT_EQ(rows.size(), 81u);

  for (int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    const std::string block = send(":WAV:DATA? CHAN" + std::to_string(channel));
    // The block's header is #, then 3 for the number of digits in the length, then 162, the bytes
    // of 81 samples of two bytes each. The samples start at byte 5.
    ASSERT_EQ(block.substr(0, 5), "#3162");
    ASSERT_EQ(block.size(), 5u + 162u);
    for (std::size_t i = 0; i < 81; ++i) {
      // Low byte first. The casts to unsigned keep a byte above 127 from spreading its sign over
      // the other: -8200 arrives as F8 DF, makes 57336, and becomes -8200 again as a 16-bit value.
      const auto lo = static_cast<uint8_t>(block[5 + 2 * i]), hi = static_cast<uint8_t>(block[6 + 2 * i]);
      EXPECT_EQ(std::to_string(static_cast<int16_t>(lo | hi << 8)), rows[i][channel == 1 ? 2 : 4]) << i;
    }
    send(":WAV:FORM ASC");
    std::stringstream ascii(send(":WAV:DATA? CHANNEL" + std::to_string(channel)));
    std::size_t i = 0;
    for (std::string v; std::getline(ascii, v, ','); ++i)
      EXPECT_DOUBLE_EQ(std::stod(v), std::stod(rows.at(i)[channel == 1 ? 1 : 3])) << i;
    // Catches a reply that is too short, which the loop alone would accept. One that is too long
    // already fails in rows.at().
    EXPECT_EQ(i, 81u);
    // Back to binary, since the next channel's turn begins by checking a block.
    send(":WAV:FORM WORD");
  }
  // Points, samples a second, volts for one raw step, calibrated or not, and probe factor. At 2
  // V/div a step is 8 / 32768 V, at 0.5 V/div 2 / 32768 V.
  EXPECT_EQ(send(":WAV:PRE? CHAN1;PRE? CHAN2"), "81,10000,0.000244140625,0,1;81,10000,0.00006103515625,0,1");

  // Runs the timer's handler by hand so that the labels show this picture before they are compared
  // with the reply.
  t->f1.Timer1->onTick();
  EXPECT_EQ(send(":MEAS:READ? CHAN2"), "\"" + t->f1.freqB->caption() + "\",\"" + t->f1.VmaxB->caption() + "\",\"" +
                                           t->f1.VminB->caption() + "\"");
  EXPECT_EQ(send(":MEAS:READ?"), "\"" + t->f1.freqA->caption() + "\",\"" + t->f1.VmaxA->caption() + "\",\"" +
                                     t->f1.VminA->caption() + "\"")
      << "channel 1 when none is named";

  send(":CHAN2:DISP OFF");
  // Another picture is drawn with B off, since the query is about the picture on the screen.
  pass(stepAndRamp());
  send(":WAV:DATA? CHAN2");
  EXPECT_EQ(client.errors.pop(), "-221,\"Settings conflict;Voie B is not on the screen\"");
  send(":STOP");
  EXPECT_FALSE(t->running);
  EXPECT_EQ(t->f1.onoff->caption(), "ON");
  EXPECT_EQ(error(), 0);
}

// A name in the folder is written, as Ctrl+S writes it; anything that could lead
// out of the folder is refused and nothing is written anywhere.
TEST_F(Remote, SaveCommandsWriteOnlyInsideTheirFolder) {
  // The picture must stay the same between a save command and the file made here to compare with
  // it.
  stopFeeding();
  send(":RUN");
  pass(stepAndRamp());
  const fs::path in = home / "folder", outside = home / "outside.png";
  fs::create_directory(in / "sub");
  // The link's target does not exist, so a save that followed the link would create it, which the
  // check at the end would see. The second link leads from inside the folder back to its parent.
  fs::create_symlink(outside, in / "link.png");
  fs::create_symlink(home, in / "up");

  send(":SAVE:IMAG \"a.png\"");
  EXPECT_EQ(error(), 0);
  std::string why;
  EXPECT_EQ(fileText(in / "a.png"), *screenFile(*t, "x.png", why)) << "the bytes of Ctrl+S";
  send(":SAVE:CSV 'b.csv'");
  EXPECT_EQ(error(), 0);
  const std::string csv = fileText(in / "b.csv");
  const std::string expected = samplesCsv(t->shown, shownVolts(*t), "now");
  // Compared from the line starting "# base", because the expected text is made with "now" where a
  // saved file has its own time.
  EXPECT_EQ(csv.substr(csv.find("# base")), expected.substr(expected.find("# base")));

  // Ways out by a parent, an absolute path, a subfolder, a linked file and a linked folder, then
  // names that are no image file: a folder, another extension, nothing, and the parent itself.
  const char* refused[] = {"../a.png", "/tmp/a.png", "sub/a.png", "link.png", "up/outside.png",
                           "sub",      "a.jpg",      "",          ".."};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    send(std::string(":SAVE:IMAG \"") + name + "\"");
    EXPECT_EQ(error(), -257);
  }
  send(":SAVE:CSV \"c.png\"");
  EXPECT_EQ(error(), -257) << "the command's own kind of file";
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(home / "a.png"));
  EXPECT_FALSE(fs::exists(in / "sub" / "a.png"));
  EXPECT_TRUE(fs::is_symlink(in / "link.png"));
}

TEST_F(Remote, RecordingGoesIntoTheFolderAndStopsOnCommand) {
  send(":REC:STAR \"../r.wav\"");
  EXPECT_EQ(error(), -257);
  // Another link to a file that does not exist: a recording that followed it would create
  // elsewhere.wav, which is looked for at the end.
  fs::create_symlink(home / "elsewhere.wav", home / "folder" / "l.wav");
  send(":REC:STAR \"l.wav\"");
  EXPECT_EQ(error(), -257);
  EXPECT_FALSE(t->recording.recorder);

  send(":REC:STAR \"r.wav\"");
  EXPECT_EQ(error(), 0);
  ASSERT_TRUE(t->recording.recorder);
  send(":REC:STAR \"s.wav\"");
  EXPECT_EQ(error(), -221) << "one recording at a time";
  send(":RECORD:STOP");
  EXPECT_EQ(error(), 0);
  EXPECT_FALSE(t->recording.recorder);
  EXPECT_TRUE(fs::is_regular_file(home / "folder" / "r.wav"));
  EXPECT_FALSE(fs::exists(home / "elsewhere.wav"));
}

TEST_F(Remote, EachClientHasItsOwnErrorQueue) {
  RemoteClient other;
  // The unknown header stops the line and leaves one error with this client. The other client
  // shares the same world, yet its queue stays empty.
  send(":BOGUS;*IDN?");
  EXPECT_EQ(runRemoteLine(*world, other, ":SYST:ERR:COUN?;:SYST:ERR?"), "0;0,\"No error\"");
  EXPECT_EQ(send(":SYST:ERR:COUN?"), "1");
  send("*CLS");
  EXPECT_EQ(send(":SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(send(":SYST:INP?"), "\"test:" + device->inputName + "\",\"Carte de test\"") << "the input's own name";
}

}  // namespace
