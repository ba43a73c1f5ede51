// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up device check: which of the run button and the time bases a device's
// formats and its answer to a trial at 100 samples per second leave operable, the
// warning for a device without 16-bit stereo, and a start-up that goes on after it.
#include <QTest>

#include "app/device_offer.h"
#include "capture/device_check.h"
#include "platform/widgets/own_enabled.h"
#include "tests/support/app_fixture.h"

namespace {

constexpr uint32_t stereo16 = WAVE_FORMAT_1S16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4S16;

struct DeviceCase {
  const char* name;
  uint32_t formats;
  bool refuses100;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure;
// without it the struct would appear as raw bytes.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceCheck : public AppFixture, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceCheck, EnablesTheRunButtonAndTimeBasesByFormatsAndTrial) {
  const DeviceCase& c = GetParam();
  device->caps.dwFormats = c.formats;
  if (c.refuses100) device->refusedRates = {100};
  t = std::make_unique<Trazan>(WaveInLayer::current());
  checkDevice(t->capture);
  offerDeviceFormats(t->f1, t->capture);

  const bool usable = (c.formats & stereo16) != 0;
  EXPECT_EQ(ownEnabled(t->f1.onoff), usable);
  // Two groups of nine buttons follow the same rule, ms(0) to ms(8) and ms(10) to ms(18); ms(9)
  // belongs to neither.
  for (int base : {0, 10}) {
    for (int k = 0; k <= 8; ++k) {
      // Buttons 2 and 3 keep this default whatever the formats. With WAVE_FORMAT_1S16 alone and no
      // refusal, 0 and 1 are off and 2 to 8 are on.
      bool expected = true;
      if (k == 0) expected = c.formats & WAVE_FORMAT_4S16;
      if (k == 1) expected = c.formats & WAVE_FORMAT_2S16;
      if (k >= 4) expected = !c.refuses100;
      EXPECT_EQ(ownEnabled(&t->f1.ms(base + k)), expected) << "ms(" << base + k << ")";
    }
  }
  // The flag holds -1 for true and 0 for false, so a comparison with 1 would fail.
  EXPECT_EQ(t->capture.captureParams.lowRatesAvailable, c.refuses100 ? 0 : -1);
  EXPECT_EQ(uint32_t{t->capture.waveInCaps.dwFormats}, c.formats);
  // A refused rate is not listed among the opened ones, hence the empty list.
  EXPECT_EQ(device->openedRates(), c.refuses100 ? std::vector<uint32_t>{} : std::vector<uint32_t>{100})
      << "the trial takes place whatever the formats";
  EXPECT_EQ(device->openStreams(), 0) << "the trial device is closed again";

  // The warning is the only message; a refused trial says nothing.
  if (usable) {
    EXPECT_TRUE(boxes->seen.empty());
  } else {
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Probléme Matérielle :");
    EXPECT_EQ(boxes->seen[0].text, "Ce logitiel nécessite au moins une carte son 16 bit stéréo ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceCheck,
    ::testing::Values(DeviceCase{"everything", 0x0FFF, false}, DeviceCase{"everythingButSlowRates", 0x0FFF, true},
                      DeviceCase{"only11kHzStereo16", WAVE_FORMAT_1S16, false},
                      DeviceCase{"only22kHzStereo16", WAVE_FORMAT_2S16, false},
                      DeviceCase{"only44kHzStereo16", WAVE_FORMAT_4S16, false},
                      DeviceCase{"fastStereo16NoSlowRates", WAVE_FORMAT_2S16 | WAVE_FORMAT_4S16, true},
                      DeviceCase{"everythingButStereo16", 0x0FFF & ~stereo16, false},
                      DeviceCase{"nothingAndNoSlowRates", 0, true},
                      // Higher bits are none of the twelve formats.
                      DeviceCase{"unknownBitsOnly", 0xF000, false}),
    [](const auto& param) { return std::string(param.param.name); });

class StartUpCheck : public AppFixture {};

TEST_F(StartUpCheck, WarningThenTheWindowWithNothingToRun) {
  device->caps.dwFormats = 0x0FFF & ~stereo16;
  startUp();
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_EQ(boxes->seen[0].title, "Probléme Matérielle :");
  F1& f = t->f1;
  EXPECT_TRUE(f.isVisible()) << "start-up goes on after the warning";
  EXPECT_FALSE(ownEnabled(f.onoff));
  EXPECT_EQ(f.onoff->text(), "ON");
  EXPECT_EQ(device->openStreams(), 0) << "no device opened for capture";
  // Zero flags mean the header was neither prepared nor queued.
  EXPECT_EQ(t->capture.waveHeader[0].dwFlags, 0u);
  QTest::mouseClick(f.onoff, Qt::LeftButton);
  EXPECT_FALSE(t->running);
}

TEST_F(StartUpCheck, RefusedSlowRatesGoSilentlyAndCaptureOpensAtTheStartRate) {
  device->refusedRates = {100};
  startUp();
  EXPECT_TRUE(boxes->seen.empty());
  // The first and last slow time base of each group stand for the range from 4 to 8.
  for (int k : {4, 8, 14, 18}) EXPECT_FALSE(ownEnabled(&t->f1.ms(k))) << k;
  EXPECT_TRUE(ownEnabled(&t->f1.ms(2)));
  EXPECT_TRUE(t->f1.ms(2).isChecked());
  // The refused trial leaves no entry, so the only rate listed is that of the capture.
  EXPECT_EQ(device->openedRates(), std::vector<uint32_t>{10000});
  EXPECT_EQ(device->openStreams(), 1);
  EXPECT_TRUE(polledFlags(t->capture.waveHeader[0]) & WHDR_INQUEUE) << "recording into the buffer";
}

}  // namespace
