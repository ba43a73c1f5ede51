// SPDX-License-Identifier: GPL-3.0-or-later
// The trigger over every frame, against what a burst and a pulse train should give:
//
//   trazan_trigger_bench [FILES]
//
// Bursts: FILES WAV files (100 by default, seeded 1 to FILES) of 10 s of silence at
// 44100/s with one 5 ms burst of 1 kHz at half scale at a random place, written and read
// back with libsndfile. Each file's frames go into a tap (100 times faster than a card)
// read by the trigger's own thread in single shot, at the default level (" 0 Div") and
// hysteresis, pre-trigger 0, 50 and 90 % in turn: caught when its picture is the file's
// frames around the burst's edge, the edge exactly at the pre-trigger position. Beside
// it, Auto as the buttons make it: the same frames cut into the passes' 200-frame
// buffers (from a seeded phase), each searched as a pass searches it; the screen shows
// the last buffer finished at each display frame (60 Hz, seeded phase), so a burst is on
// the screen when such a buffer's trigger point lies on it, for that display frame.
//
// Pulse train: 2000 pulses at random spacings with a ripple on each rising edge (dips
// below the level by less than the hysteresis) and a holdoff, written into the tap in
// Normal mode: the edges counted against the pulses the holdoff lets through.
//
// Prints "name<TAB>value<TAB>unit" lines for bench/trigger_figures.py.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "measure/trigger_worker.h"
#include "platform/wavein/stream_tap.h"
#include "scope/measure.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr int16_t level = 1;        // " 0 Div"
constexpr int32_t hysteresis = 410;  // the window's default: 0.05 of a division
constexpr int lead = 3;              // the picture's window starts 3 frames in

struct Burst {
  std::vector<int16_t> frames;  // stereo, the burst on both channels
  std::size_t start = 0;
};

Burst burstFile(unsigned seed) {
  std::mt19937 random(seed);
  Burst b;
  const std::size_t length = 10 * rate;
  b.start = std::uniform_int_distribution<std::size_t>(rate / 2, length - rate / 2)(random);
  b.frames.assign(2 * length, 0);
  const std::size_t n = rate * 5 / 1000;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate)));
    b.frames[2 * (b.start + i)] = b.frames[2 * (b.start + i) + 1] = v;
  }
  return b;
}

// Written as a WAV file and read back, as a recording would be.
std::vector<int16_t> throughWav(const std::vector<int16_t>& frames, const std::string& path) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) std::exit(1);
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
  sf_close(f);
  SF_INFO in{};
  f = sf_open(path.c_str(), SFM_READ, &in);
  if (!f) std::exit(1);
  std::vector<int16_t> back(static_cast<std::size_t>(2 * in.frames));
  sf_readf_short(f, back.data(), in.frames);
  sf_close(f);
  std::filesystem::remove(path);
  return back;
}

// The edge by its definition: the first frame at or above the level once the signal
// has been below level - hysteresis.
std::size_t edgeOf(const std::vector<int16_t>& frames) {
  bool armed = false;
  for (std::size_t i = 0; i < frames.size() / 2; ++i) {
    const int16_t x = frames[2 * i];
    if (!armed) armed = x < level - hysteresis;
    else if (x >= level) return i;
  }
  return SIZE_MAX;
}

// Writes frames into the tap about 100 times faster than a card, the worker's tick 1 ms.
void play(StreamTap& tap, const std::vector<int16_t>& frames) {
  const std::size_t piece = rate / 10;  // 0.1 s of frames per millisecond
  for (std::size_t at = 0; at < frames.size() / 2; at += piece) {
    tap.write(frames.data() + 2 * at, std::min(piece, frames.size() / 2 - at));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <class Pred>
bool waitFor(Pred pred) {
  for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pred();
}

TriggerSetup setupFor(int pre, bool single, uint64_t holdoffFrames = 0, int16_t lvl = level) {
  TriggerSetup s;
  s.edge.level = lvl;
  s.edge.hysteresis = hysteresis;
  s.holdoffSeconds = static_cast<double>(holdoffFrames) / rate;
  s.lead = lead;
  s.preFrames = pre;
  s.single = single;
  return s;
}

struct AutoResult {
  bool triggered = false;  // a buffer's trigger point lay on the burst
  bool shown = false;      // and that buffer was the one a display frame showed
};

AutoResult autoPasses(const Burst& b, std::mt19937& random) {
  AutoResult r;
  const std::size_t phase = std::uniform_int_distribution<std::size_t>(0, 199)(random);
  const double tick = rate / 60.0;
  double nextTick = std::uniform_real_distribution<double>(0, tick)(random);
  const std::size_t n = b.frames.size() / 2;
  for (std::size_t first = phase; first + 200 <= n; first += 200) {
    const std::size_t end = first + 200;
    // The last buffer finished by a display frame is the one it shows.
    while (nextTick < static_cast<double>(end)) nextTick += tick;
    const bool shown = nextTick < static_cast<double>(end + 200);
    Samples a{}, none{};
    for (int k = 0; k < 200; ++k) a[k] = b.frames[2 * (first + static_cast<std::size_t>(k))];
    ChannelSettings ca{}, cb{};
    setChannelDefaults(ca);
    setChannelDefaults(cb);
    ca.sampleRate = static_cast<int32_t>(rate);
    measureChannels({true, false}, a, none, ca, cb);
    const std::size_t at = first + static_cast<std::size_t>(ca.triggerPos);
    const bool onBurst = ca.triggerPos != 0 && at + 2 >= b.start && at < b.start + rate * 5 / 1000;
    r.triggered |= onBurst;
    r.shown |= onBurst && shown;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::string dir = std::filesystem::temp_directory_path() / ("trazan-bursts." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int caught = 0, atPosition = 0, autoShown = 0, autoTriggered = 0;
  for (int i = 1; i <= files; ++i) {
    const Burst b0 = burstFile(static_cast<unsigned>(i));
    Burst b = b0;
    b.frames = throughWav(b0.frames, dir + "/burst" + std::to_string(i) + ".wav");
    const int pre = (i % 3 == 0 ? 0 : i % 3 == 1 ? 50 : 90) * 80 / 100;
    StreamTap tap;
    tap.begin(rate);
    std::atomic<int> woken{0};
    TriggerWorker w(tap, [&woken] { ++woken; });
    w.setInterval(std::chrono::microseconds(1000));
    w.setSetup(setupFor(pre, true));
    w.start(0);
    const uint64_t arming = w.arm(0);
    play(tap, b.frames);
    const TriggerPicture* p = nullptr;
    waitFor([&] { return p || (p = w.take()) != nullptr; });
    const std::size_t edge = edgeOf(b.frames);
    if (p && p->single && p->arming == arming) {
      const uint64_t shotEdge = p->firstFrame + static_cast<uint64_t>(p->trigger);
      const bool same =
          std::equal(p->frames.begin(), p->frames.end(), b.frames.begin() + static_cast<std::ptrdiff_t>(2 * p->firstFrame));
      const bool inBurst = shotEdge >= b.start && shotEdge < b.start + rate * 5 / 1000;
      caught += same && inBurst;
      atPosition += same && inBurst && shotEdge == edge && p->trigger == lead + pre;
    }
    std::mt19937 random(static_cast<unsigned>(1000 + i));
    const AutoResult a = autoPasses(b, random);
    autoShown += a.shown;
    autoTriggered += a.triggered;
  }
  std::filesystem::remove_all(dir);
  std::printf("files\t%d\tfiles\n", files);
  std::printf("single shot caught\t%d\tfiles\n", caught);
  std::printf("single shot at the pre-trigger position\t%d\tfiles\n", atPosition);
  std::printf("auto shown on the screen\t%d\tfiles\n", autoShown);
  std::printf("auto triggered in a buffer\t%d\tfiles\n", autoTriggered);

  // The pulse train.
  std::mt19937 random(7);
  constexpr uint64_t holdoff = 100;
  std::vector<int16_t> train;
  uint64_t expected = 0, pulses = 0, last = 0;
  bool any = false;
  for (int k = 0; k < 2000; ++k) {
    const std::size_t gap = std::uniform_int_distribution<std::size_t>(40, 300)(random);
    const std::size_t width = std::uniform_int_distribution<std::size_t>(10, 20)(random);
    const std::size_t start = train.size() / 2 + gap;
    train.resize(2 * start, 0);
    // The edge rides a ripple that dips below 16000 by less than the hysteresis.
    for (int16_t v : {int16_t{16100}, int16_t{15800}, int16_t{16300}, int16_t{15700}})
      train.insert(train.end(), {v, 0});
    for (std::size_t j = 0; j < width; ++j) train.insert(train.end(), {int16_t{20000}, 0});
    ++pulses;
    if (!any || start - last >= holdoff) {
      ++expected;
      last = start;
      any = true;
    }
  }
  train.resize(train.size() + 2 * 400, 0);
  struct Variant {
    const char* name;
    int32_t hysteresis;
    uint64_t holdoff;
  };
  for (const Variant v : {Variant{"hysteresis and holdoff", hysteresis, holdoff},
                          Variant{"hysteresis, no holdoff", hysteresis, 0}, Variant{"neither", 0, 0}}) {
    StreamTap tap;
    tap.begin(rate);
    TriggerWorker w(tap, {});
    w.setInterval(std::chrono::microseconds(1000));
    TriggerSetup s = setupFor(0, false, v.holdoff, 16000);
    s.edge.hysteresis = v.hysteresis;
    w.setSetup(s);
    w.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // its reader is open
    play(tap, train);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has read all
    std::printf("pulse train edges counted, %s\t%llu\tedges\n", v.name,
                static_cast<unsigned long long>(w.counts().triggers));
  }
  std::printf("pulse train pulses\t%llu\tpulses\n", static_cast<unsigned long long>(pulses));
  std::printf("pulse train edges the holdoff lets through\t%llu\tedges\n", static_cast<unsigned long long>(expected));
  return 0;
}
