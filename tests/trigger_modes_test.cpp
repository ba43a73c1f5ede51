// SPDX-License-Identifier: GPL-3.0-or-later
// The trigger over every frame of the stream, through the real tap, its thread and the
// main loop's passes, on a scripted device: which edges are counted, which picture the
// screen shows and what it holds; the single shot; the look back while stopped; and the
// way back to the passes of Auto.
#include <QTest>
#include <vector>

#include "app/samples_csv.h"
#include "app/trigger_control.h"
#include "platform/wavein/stream_tap.h"
#include "tests/support/app_fixture.h"
#include "tests/support/ramp_frames.h"

namespace {

class TriggerModes : public AppFixture {
 protected:
  bool passUntil(const std::function<bool()>& pred) { return ::passUntil(*t, pred); }
  uint64_t written() { return tapOf(*t)->written(); }
  // Delivers the frames whose channel `channel` takes values (the other 0), piece by
  // piece, as a device's deliveries come.
  void deliver(const std::vector<int16_t>& values, int channel = 0, std::size_t piece = 64) {
    for (std::size_t at = 0; at < values.size(); at += piece) {
      const std::size_t n = std::min(piece, values.size() - at);
      std::vector<int16_t> v(2 * n, 0);
      for (std::size_t i = 0; i < n; ++i) v[2 * i + static_cast<std::size_t>(channel)] = values[at + i];
      ASSERT_TRUE(device->deliver(v));
    }
  }
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }
  // The stream frame of the edge on the screen, or nothing when the screen shows no edge.
  std::optional<uint64_t> shownEdge() {
    if (t->shown.origin != PictureOrigin::triggered) return std::nullopt;
    return t->shown.firstFrame + static_cast<uint64_t>(t->shown.triggerIndex);
  }
};

// Frames at baseline 0 with pulses of 20000 starting at the given frames.
std::vector<int16_t> pulses(std::size_t length, std::vector<std::size_t> starts, std::size_t width = 40) {
  std::vector<int16_t> v(length, 0);
  for (std::size_t s : starts)
    for (std::size_t i = s; i < std::min(length, s + width); ++i) v[i] = 20000;
  return v;
}

TEST_F(TriggerModes, EveryEdgeOfTheStreamIsCountedAndTheNewestWholeOneIsShown) {
  startUp();
  click(t->f1.ABselect(1));  // both on
  t->channelA.triggerLevel = t->channelB.triggerLevel = 16000;  // " 2 Div"
  std::vector<int16_t> rippled = pulses(1200, {300});
  rippled[310] = rippled[320] = 15800;  // within 0.05 division of the level
  rippled[330] = 15000;                 // beyond it: the signal arms again
  struct Row {
    const char* name;
    std::vector<int16_t> values;
    std::vector<uint64_t> edges;  // frames of the row's stream
    uint64_t shown;
    int source = 0;
    Slope slope = Slope::rising;
    int pretrigger = 0;
    double holdoff = 0;
    std::size_t piece = 64;
    bool whileRunning = false;  // Normal chosen while the stream runs, before the row's frames
  };
  const Row rows[] = {
      {"rising", pulses(1200, {300, 700}), {300, 700}, 700},
      {"falling, on channel B", pulses(1200, {300, 700}), {340, 740}, 740, 1, Slope::falling},
      {"pre-trigger 50 %", pulses(1200, {300, 700}), {300, 700}, 700, 0, Slope::rising, 50},
      {"pre-trigger 90 %", pulses(1200, {300, 700}), {300, 700}, 700, 0, Slope::rising, 90},
      {"noise within the hysteresis", rippled, {300, 331}, 331},
      {"edges on the buffers' boundaries", pulses(1200, {400, 799}), {400, 799}, 799, 0, Slope::rising, 0, 0, 200},
      {"holdoff just the pulses' spacing", pulses(1200, {300, 350, 400, 450, 500}), {300, 350, 400, 450, 500}, 500, 0,
       Slope::rising, 0, 0.005},
      {"holdoff a frame longer", pulses(1200, {300, 350, 400, 450, 500}), {300, 400, 500}, 500, 0, Slope::rising, 0,
       0.0051},
      {"holdoff, Normal chosen while running", pulses(1200, {300, 350, 400, 450, 500}), {300, 400, 500}, 500,
       0, Slope::rising, 0, 0.0051, 64, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setTriggerMode(*t, TriggerMode::automatic);  // counts from nothing
    if (!r.whileRunning) setTriggerMode(*t, TriggerMode::normal);
    setTriggerSource(*t, r.source);
    setTriggerSlope(*t, r.slope);
    setPretrigger(*t, r.pretrigger);
    setTriggerHoldoff(*t, r.holdoff);
    run();
    if (r.whileRunning) {
      pass(std::vector<int16_t>(2 * 200, 0));
      setTriggerMode(*t, TriggerMode::normal);
      pumpFor(100);  // its search begins at the newest frame, inside the running stream
    }
    const uint64_t base = written();
    deliver(r.values, r.source, r.piece);
    ASSERT_TRUE(passUntil([&] { return shownEdge() == base + r.shown; })) << "shown: " << shownEdge().value_or(0) - base;
    // Nothing more comes of these frames.
    pumpFor(60);
    EXPECT_EQ(triggerCounts(*t).triggers, r.edges.size());
    // Triggered as the picture comes, waiting once pictures have stopped for a while.
    EXPECT_EQ(triggerStatus(*t, t->trigger.lastShown), TriggerStatus::triggered);
    EXPECT_EQ(triggerStatus(*t, t->trigger.lastShown + std::chrono::seconds(2)), TriggerStatus::wait);
    // The picture: 200 frames of the stream, the edge after the window's start by the
    // pre-trigger part of its 80 steps, drawn from that start.
    const int pre = r.pretrigger * 80 / 100;
    EXPECT_EQ(t->shown.triggerIndex, pictureStart + pre);
    const Samples& raw = r.source == 0 ? t->shown.rawA : t->shown.rawB;
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(raw[i], r.values[t->shown.firstFrame - base + static_cast<uint64_t>(i)]) << i;
    EXPECT_EQ(t->channelA.triggerPos, pictureStart);
    // The edge's own frame is the first at the level, the one before below it.
    const int edge = t->shown.triggerIndex;
    if (r.slope == Slope::rising) {
      EXPECT_GE(raw[edge], 16000);
      EXPECT_LT(raw[edge - 1], 16000);
    }
    click(*t->f1.onoff);  // OFF
    mainLoopPass(*t);
    EXPECT_EQ(triggerStatus(*t), TriggerStatus::stop);
  }
}

TEST_F(TriggerModes, EdgesAtTheTapsFirstAndLastFramesAreCountedAndShownOnceTheirFramesAreIn) {
  startUp();
  t->channelA.triggerLevel = 16000;
  setTriggerMode(*t, TriggerMode::normal);
  run();
  EXPECT_EQ(triggerStatus(*t), TriggerStatus::wait);
  ASSERT_EQ(written(), 0u);
  // An edge at frame 1, with too little before it for its picture, and one at the
  // newest frame, whose picture lacks what comes after it.
  std::vector<int16_t> v = pulses(1000, {1});
  v.back() = 20000;
  deliver(v);
  ASSERT_TRUE(passUntil([&] { return triggerCounts(*t).triggers == 2; }));
  pumpFor(60);
  mainLoopPass(*t);
  EXPECT_EQ(t->shown.passes, 0u) << "no picture can be shown yet";
  EXPECT_EQ(triggerCounts(*t).unshown, 2u);
  EXPECT_EQ(triggerStatus(*t), TriggerStatus::wait);
  deliver(std::vector<int16_t>(300, 20000));
  ASSERT_TRUE(passUntil([&] { return shownEdge() == 999u; }));
  EXPECT_EQ(triggerCounts(*t).unshown, 1u);
}

TEST_F(TriggerModes, SingleShotStopsAtTheFirstEdgeAfterArmingAsOffDoes) {
  startUp();
  t->channelA.triggerLevel = 16000;
  setTriggerMode(*t, TriggerMode::single);
  setPretrigger(*t, 50);
  const uint64_t passesBefore = t->shown.passes;
  run();  // ON arms
  EXPECT_EQ(triggerStatus(*t), TriggerStatus::wait);
  uint64_t base = written();
  deliver(pulses(2000, {900, 1500}));
  ASSERT_TRUE(passUntil([&] { return !t->running; }));
  EXPECT_EQ(t->f1.onoff->caption(), "ON");
  EXPECT_EQ(shownEdge(), base + 900);
  EXPECT_EQ(t->shown.passes, passesBefore + 1);
  EXPECT_TRUE(t->trigger.shotTaken);
  EXPECT_EQ(triggerStatus(*t), TriggerStatus::stop);
  EXPECT_EQ(triggerCounts(*t).triggers, 1u);
  // Stopped, the later edge changes nothing.
  deliver(pulses(1000, {500}));
  pumpFor(60);
  mainLoopPass(*t);
  EXPECT_EQ(shownEdge(), base + 900);

  // Armed again: the next edge, not one from before the arming.
  armSingle(*t);
  EXPECT_TRUE(t->running);
  EXPECT_EQ(t->f1.onoff->caption(), "OFF");
  EXPECT_FALSE(t->trigger.shotTaken);
  base = written();
  deliver(pulses(1000, {400}));
  ASSERT_TRUE(passUntil([&] { return !t->running; }));
  EXPECT_EQ(shownEdge(), base + 400);
  EXPECT_EQ(triggerCounts(*t).triggers, 2u);
}

TEST_F(TriggerModes, BackToAutoThePassesShowNewBuffersNotTheOnesLeftMeanwhile) {
  startUp();
  setTriggerMode(*t, TriggerMode::normal);
  run();
  // More buffers than the ring holds, none taken by a pass.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(device->deliver(frames([](int) { return 5000; }, [](int) { return 0; })));
  mainLoopPass(*t);
  setTriggerMode(*t, TriggerMode::automatic);
  pass(frames([](int k) { return static_cast<int16_t>(-100 - k); }, [](int) { return 0; }));
  EXPECT_EQ(t->shown.origin, PictureOrigin::pass);
  EXPECT_EQ(t->shown.rawA[0], -100) << "an old buffer was shown";
  EXPECT_EQ(triggerStatus(*t), TriggerStatus::run);
}

// The frames of a ramp (each carries its index) through the passes, then looked back at
// once stopped: every picture is an unbroken run of the stream, where it was asked for.
TEST_F(TriggerModes, LookingBackWhileStoppedShowsUnbrokenRunsOfTheStream) {
  startUp();
  click(t->f1.ABselect(1));  // both on: A carries the low half, B the high half
  t->channelA.triggerLevel = 0;  // no edge of the ramp moves the window
  run();
  EXPECT_FALSE(lookBackRange(*t)) << "nothing to look back at while acquiring";
  const uint64_t base = written();
  for (uint64_t b = 0; b < 20; ++b) pass(ramp(base + 200 * b, 200));
  ASSERT_TRUE(t->shown.framed);
  EXPECT_EQ(t->shown.firstFrame, base + 200 * 19);
  click(*t->f1.onoff);  // OFF
  mainLoopPass(*t);
  const std::optional<LookBackRange> r = lookBackRange(*t);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at, base + 200 * 19) << "it starts at the picture on the screen";
  EXPECT_EQ(r->last, written() - 200 + pictureStart);
  const uint64_t passes = t->shown.passes;
  const auto unbroken = [&](uint64_t windowStart) {
    const ScreenPicture& s = t->shown;
    EXPECT_EQ(s.origin, PictureOrigin::lookedBack);
    EXPECT_EQ(s.firstFrame + pictureStart, windowStart);
    for (int i = 0; i < 200; ++i) {
      const int16_t frame[2] = {s.rawA[i], s.rawB[i]};
      if (indexOf(frame) != s.firstFrame + static_cast<uint64_t>(i)) return false;
    }
    return true;
  };
  ASSERT_TRUE(lookBackBy(*t, -10));  // a division
  EXPECT_TRUE(unbroken(r->at - 10));
  ASSERT_TRUE(lookBackBy(*t, -80));  // a screen
  EXPECT_TRUE(unbroken(r->at - 90));
  ASSERT_TRUE(lookBackTo(*t, 0));  // as far back as it goes
  EXPECT_TRUE(unbroken(r->first));
  ASSERT_TRUE(lookBackTo(*t, ~uint64_t{0}));
  EXPECT_TRUE(unbroken(r->last));
  EXPECT_EQ(t->shown.passes, passes + 4);
  // What the screen shows is what a save keeps: the CSV's first point is the window's.
  const std::string csv = samplesCsv(t->shown, nominalVolts(t->shown), "today");
  const std::size_t row = csv.find('\n', csv.find("t_s,")) + 1;
  const std::string first = csv.substr(row, csv.find('\r', row) - row);  // t_s,A_V,A_raw,B_V,B_raw
  EXPECT_EQ(first.substr(first.find(',', first.find(',') + 1) + 1, std::to_string(lowHalf(r->last)).size()),
            std::to_string(lowHalf(r->last)))
      << first;
  EXPECT_NE(csv.find("# image,regard en arrière,trame du premier point," + std::to_string(r->last) + "\r\n"),
            std::string::npos);
  // ON: back to the live input.
  run();
  EXPECT_FALSE(lookBackRange(*t));
}

}  // namespace
