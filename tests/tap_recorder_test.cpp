// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder of the whole stream: every frame the tap hands over lands in a WAV file
// in order, one file per rate (and per size limit) with nothing lost between them,
// files of the user's never written over, a header that is right while the file grows,
// a full disk that stops it with what was kept, and frames it came too late for counted.
#include "platform/wavein/tap_recorder.h"
#include "platform/wavein/wav_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Frame n carries n: left the low 16 bits, right the next 16.
struct Ramp {
  uint64_t next = 0;
  void put(StreamTap& tap, std::size_t count) {
    std::vector<int16_t> v(2 * count);
    for (std::size_t i = 0; i < count; ++i, ++next) {
      v[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(next & 0xFFFF));
      v[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>((next >> 16) & 0xFFFF));
    }
    tap.write(v.data(), count);
  }
};

struct Wav {
  int rate = 0, channels = 0, format = 0;
  std::vector<uint64_t> frames;  // each frame's ramp number
};

Wav readWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  Wav w;
  if (!f) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return w;
  }
  w.rate = info.samplerate;
  w.channels = info.channels;
  w.format = info.format;
  std::vector<int16_t> v(static_cast<std::size_t>(info.frames) * 2);
  EXPECT_EQ(sf_readf_short(f, v.data(), info.frames), info.frames);
  sf_close(f);
  for (std::size_t i = 0; i + 1 < v.size(); i += 2)
    w.frames.push_back(static_cast<uint16_t>(v[i]) | uint64_t{static_cast<uint16_t>(v[i + 1])} << 16);
  return w;
}

void expectRun(const Wav& w, uint64_t first, std::size_t count, int rate) {
  EXPECT_EQ(w.rate, rate);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(w.frames.size(), count);
  for (std::size_t i = 0; i < count; ++i)
    if (w.frames[i] != first + i) {
      ADD_FAILURE() << "frame " << i << " is " << w.frames[i] << ", not " << first + i;
      return;
    }
}

struct Scratch : testing::Test {
  fs::path dir;
  void SetUp() override {
    char name[] = "/tmp/tap-recorder-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    ::umount2((dir / "small").c_str(), MNT_DETACH);
    fs::remove_all(dir);
  }
  std::string at(const char* name) const { return (dir / name).string(); }
};

TapRecorder::Options quick() {
  TapRecorder::Options o;
  o.period = 10ms;
  return o;
}

TEST_F(Scratch, EachRateInAFileOfItsOwnNothingLostBetweenAndNoFileOfTheUsersWrittenOver) {
  std::ofstream(at("rec-2.wav")) << "the user's";
  StreamTap tap;
  Ramp ramp;
  tap.begin(44100);
  ramp.put(tap, 100);  // before the recording: not in it
  {
    TapRecorder r(tap, at("rec.wav"), 10000, quick());
    // The stream's own rate, not the one expected, makes the first file.
    ramp.put(tap, 30000);
    std::this_thread::sleep_for(30ms);
    ramp.put(tap, 1000);
    tap.begin(5000);
    ramp.put(tap, 2500);
    tap.begin(5000);  // opened again at the same rate: the same file goes on
    ramp.put(tap, 500);
    r.stop();
    ASSERT_TRUE(r.waitEnded(5s));
    EXPECT_EQ(r.error(), "");
    ASSERT_EQ(r.files().size(), 2u);
    EXPECT_EQ(r.files()[1].path, at("rec-3.wav"));
    EXPECT_NEAR(r.seconds(), 31000 / 44100.0 + 3000 / 5000.0, 1e-5);
    EXPECT_EQ(r.overrunFrames(), 0u);
  }
  expectRun(readWav(at("rec.wav")), 100, 31000, 44100);
  expectRun(readWav(at("rec-3.wav")), 31100, 3000, 5000);
  std::string kept;
  std::getline(std::ifstream(at("rec-2.wav")), kept);
  EXPECT_EQ(kept, "the user's");
}

TEST_F(Scratch, AFileAtItsSizeLimitGoesOnInTheNext) {
  StreamTap tap;
  Ramp ramp;
  tap.begin(1000);
  TapRecorder::Options o = quick();
  o.maxFileFrames = 700;
  {
    TapRecorder r(tap, at("long.wav"), 1000, o);
    ramp.put(tap, 1500);
    r.stop();
    ASSERT_TRUE(r.waitEnded(5s));
  }
  expectRun(readWav(at("long.wav")), 0, 700, 1000);
  expectRun(readWav(at("long-2.wav")), 700, 700, 1000);
  expectRun(readWav(at("long-3.wav")), 1400, 100, 1000);
}

// The sizes as the file's own bytes give them, where a reader that trusts the header
// (not libsndfile, which works the length out from the file's) finds them: the RIFF
// chunk and the data chunk each as long as what follows them in the file.
struct HeaderSizes {
  uint64_t fileBytes = 0, riff = 0, data = 0, dataStart = 0;
  bool whole(uint64_t frames) const {
    return data == 4 * frames && riff + 8 == fileBytes && dataStart + data == fileBytes;
  }
};
HeaderSizes headerSizes(const std::string& path) {
  HeaderSizes h;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return h;
  struct stat st {};
  if (const std::optional<WavHeader> w = readWavHeader(fd); w && ::fstat(fd, &st) == 0) {
    h.fileBytes = static_cast<uint64_t>(st.st_size);
    h.riff = w->riffSize;
    if (w->hasData) {
      h.data = w->dataSize;
      h.dataStart = w->dataOffset;
    }
  }
  ::close(fd);
  return h;
}

TEST_F(Scratch, TheHeaderIsRightWhileTheFileGrows) {
  StreamTap tap;
  Ramp ramp;
  tap.begin(20000);
  TapRecorder r(tap, at("growing.wav"), 20000, quick());
  // A reader that opens it meanwhile, as one would after a crash, finds every frame
  // written, at each size it grows to.
  for (const uint64_t frames : {4000u, 6500u}) {
    SCOPED_TRACE(testing::Message() << frames << " frames written");
    ramp.put(tap, static_cast<std::size_t>(frames - ramp.next));
    HeaderSizes h;
    for (int i = 0; i < 500 && !(h = headerSizes(at("growing.wav"))).whole(frames); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(h.whole(frames)) << "RIFF " << h.riff << ", data " << h.data << " from byte " << h.dataStart
                                 << ", file of " << h.fileBytes;
    EXPECT_FALSE(r.ended());
  }
  expectRun(readWav(at("growing.wav")), 0, 6500, 20000);
}

TEST_F(Scratch, FramesTheTapNoLongerHeldAreCountedAndTheRestRecorded) {
  StreamTap tap;
  Ramp ramp;
  tap.begin(44100);
  TapRecorder::Options o;
  o.period = 2s;  // the first look comes after the ring has gone round
  TapRecorder r(tap, at("late.wav"), 44100, o);
  ramp.put(tap, StreamTap::capacity + 777);
  tap.skip(5);
  ramp.put(tap, 10);
  r.stop();
  ASSERT_TRUE(r.waitEnded(5s));
  // The ring holds its capacity of the newest frames; the oldest 787 are gone.
  EXPECT_EQ(r.overrunFrames(), 787u);
  EXPECT_EQ(r.gaps(), 1u);
  EXPECT_EQ(r.gapFrames(), 5u);
  expectRun(readWav(at("late.wav")), 787, StreamTap::capacity, 44100);
}

TEST_F(Scratch, AFolderThatCannotHoldTheFileEndsTheRecordingAtOnceWithTheReason) {
  StreamTap tap;
  TapRecorder r(tap, at("no-such-folder/rec.wav"), 10000, quick());
  ASSERT_TRUE(r.waitEnded(5s));
  EXPECT_TRUE(r.files().empty());
  EXPECT_NE(r.error().find("no-such-folder/rec.wav"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find(std::strerror(ENOENT)), std::string::npos) << r.error();
}

TEST_F(Scratch, AFullDiskEndsTheRecordingAndLeavesAPlayableFileOfWhatWasKept) {
  fs::create_directory(dir / "small");
  if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs needs root: " << std::strerror(errno);
  StreamTap tap;
  Ramp ramp;
  tap.begin(44100);
  TapRecorder r(tap, (dir / "small" / "full.wav").string(), 44100, quick());
  ramp.put(tap, 44100);  // 176 kB: more than the disk holds
  ASSERT_TRUE(r.waitEnded(5s)) << "a full disk ends the recording by itself";
  EXPECT_NE(r.error().find("full.wav"), std::string::npos) << r.error();
  ASSERT_EQ(r.files().size(), 1u);
  const uint64_t kept = r.files()[0].frames;
  EXPECT_GT(kept, 1000u);
  EXPECT_LT(kept, 44100u);
  expectRun(readWav(r.files()[0].path), 0, kept, 44100);
}

// Writing on into a file whose name is gone would lose all of it at the close, in
// silence: the recording ends at once with the reason, every file that went with the
// folder counted lost, and any other kept.
TEST_F(Scratch, AFolderRemovedWhileRecordingEndsItSayingWhatWasLost) {
  struct Case {
    const char* what;
    bool folder;  // the folder removed, not only the file being written
  } cases[] = {{"the folder", true}, {"the file alone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / (c.folder ? "gone" : "stays");
    fs::create_directory(folder);
    StreamTap tap;
    Ramp ramp;
    tap.begin(10000);
    TapRecorder r(tap, (folder / "rec.wav").string(), 10000, quick());
    ramp.put(tap, 3000);
    tap.begin(5000);  // a second file beside the first
    ramp.put(tap, 1000);
    for (int i = 0; i < 500 && r.seconds() < 0.5 - 1e-6; ++i) std::this_thread::sleep_for(5ms);
    if (c.folder)
      fs::remove_all(folder);
    else
      fs::remove(folder / "rec-2.wav");
    ramp.put(tap, 1000);
    ASSERT_TRUE(r.waitEnded(5s)) << "the recording goes on into a file nobody can reach";
    EXPECT_EQ(r.error(), "« " + (folder / "rec-2.wav").string() + " » : fichier supprimé pendant l'enregistrement");
    ASSERT_EQ(r.files().size(), 2u);
    EXPECT_EQ(r.files()[0].lost, c.folder);
    EXPECT_TRUE(r.files()[1].lost);
    if (!c.folder) expectRun(readWav((folder / "rec.wav").string()), 0, 3000, 10000);
  }
}

}  // namespace
