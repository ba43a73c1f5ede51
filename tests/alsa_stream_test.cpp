// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA backend on real PCMs of a private ALSA configuration (a HOME of its own
// whose .asoundrc the library reads): devices that always have frames, a FIFO read
// through the `file` plugin, resting, and the reason given for a PCM that is not there.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"

#include "tests/support/counting_sink.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned rate = 10000;

using Sink = CountingSink;


PCMWAVEFORMAT format() { return pcmWaveFormat(rate, 2); }

// Whether this process holds a descriptor on path (the PCM is open).
bool holds(const fs::path& path) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == path) return true;
  }
  return false;
}

class AlsaStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trazan-alsa.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directory(dir / "runtime");
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PIPEWIRE_REMOTE");
    std::ofstream(dir / "data.raw") << std::string(400000, '\0');
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Held open for writing, so that the plugin's open of the FIFO does not wait.
    fifoWriter = ::open((dir / "fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifoWriter, 0);
    std::ofstream(dir / ".asoundrc")
        << "pcm.filenull { type file slave.pcm null file \"/dev/null\" infile \"" << (dir / "data.raw").string()
        << "\" format raw }\n"
        << "pcm.fifo { type file slave.pcm null file \"/dev/null\" infile \"" << (dir / "fifo").string()
        << "\" format raw }\n";
    snd_config_update_free_global();  // the library reads the configuration again
  }
  void TearDown() override {
    feeding = false;
    if (feeder.joinable()) feeder.join();
    ::close(fifoWriter);
    for (int fd : listening) ::close(fd);
    listening.clear();
    fs::remove_all(dir);
  }

  // Destroying a stream must end its thread; a hang fails the test instead of blocking it.
  static void closeWithin(std::unique_ptr<InputStream>& stream, Clock::duration limit) {
    auto closed = std::async(std::launch::async, [&] { stream.reset(); });
    if (closed.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "closing the stream hangs";
      std::_Exit(1);
    }
  }

  // A listening socket where a sound server's clients look for it.
  void listenAt(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    listening.push_back(fd);
  }

  fs::path dir;
  int fifoWriter = -1;
  std::vector<int> listening;
  std::atomic<bool> feeding{false};
  std::thread feeder;
};

// Each device is captured paced by the clock (never faster than the rate, however fast
// it delivers), and closing ends the capture at once, also with a read blocked in the
// FIFO that nobody feeds.
TEST_F(AlsaStreamTest, DevicesThatNeverWaitAreCapturedAtTheRateAndCloseAtOnce) {
  struct Case {
    const char* pcm;
    bool feedFifo;
  };
  for (const Case& c : {Case{"null", false}, Case{"filenull", false}, Case{"fifo", true}, Case{"fifo", false}}) {
    SCOPED_TRACE(std::string(c.pcm) + (c.feedFifo ? " fed slowly" : ""));
    if (c.feedFifo) {
      feeding = true;
      feeder = std::thread([this] {
        const std::string chunk(400, '\0');
        while (feeding) {
          [[maybe_unused]] auto w = ::write(fifoWriter, chunk.data(), chunk.size());
          std::this_thread::sleep_for(20ms);
        }
      });
    }
    auto backend = makeAlsaBackend(c.pcm);
    std::unique_ptr<InputStream> stream;
    std::string reason;
    ASSERT_EQ(backend->open(format(), stream, reason), MMSYSERR_NOERROR) << reason;
    Sink sink;
    const auto t0 = Clock::now();
    ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR) << reason;
    ASSERT_TRUE(within(20s, [&] { return sink.total >= rate / 2; })) << sink.total << " frames";
    const std::size_t total = sink.total;
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    // The frames due, and a buffer (a fifth of a second) of slack at most.
    EXPECT_LE(total, static_cast<std::size_t>(elapsedUs) * rate / 1'000'000 + rate / 5 + 400);
    closeWithin(stream, 5s);
    EXPECT_EQ(sink.failures, 0) << sink.reason;
    feeding = false;
    if (feeder.joinable()) feeder.join();
  }
}

TEST_F(AlsaStreamTest, RestingClosesThePcmAndAQueuedBufferOpensItAgain) {
  auto backend = makeAlsaBackend("filenull");
  std::unique_ptr<InputStream> stream;
  std::string reason;
  ASSERT_EQ(backend->open(format(), stream, reason), MMSYSERR_NOERROR) << reason;
  Sink sink;
  ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR) << reason;
  ASSERT_TRUE(within(10s, [&] { return sink.total > 0; }));
  EXPECT_TRUE(holds(dir / "data.raw"));
  sink.wanted = 0;
  ASSERT_TRUE(within(10s, [&] { return !holds(dir / "data.raw"); })) << "the PCM stays open while resting";
  const std::size_t before = sink.total;
  sink.wanted = 200;
  stream->bufferQueued();
  ASSERT_TRUE(within(10s, [&] { return holds(dir / "data.raw") && sink.total > before; }));
  closeWithin(stream, 5s);
  EXPECT_FALSE(holds(dir / "data.raw"));
  EXPECT_EQ(sink.failures, 0) << sink.reason;
}

// The library's own reason comes first and whole; "no card, no server" only when no
// card exists and no server answers; the reason fits the error text with its code's.
TEST_F(AlsaStreamTest, AnUnknownPcmIsReportedInTheLibrarysWords) {
  int card = -1;
  const bool noCard = snd_card_next(&card) != 0 || card < 0;
  const std::string hint = " (ni carte son ni serveur de son)";
  struct Case {
    const char* server;  // where a server listens, if anywhere
    const char* pulseServer;
    bool hinted;
  };
  const Case cases[] = {
      {nullptr, nullptr, noCard},
      {"runtime/pulse/native", nullptr, false},
      {"runtime/pipewire-0", nullptr, false},
      {nullptr, "unix:/nonexistent/native", noCard},
      {"other/native", "unix:OTHER", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server ? c.server : "no server");
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    if (c.server) listenAt(dir / c.server);
    if (c.pulseServer) {
      std::string value = c.pulseServer;
      if (const auto at = value.find("OTHER"); at != std::string::npos) value.replace(at, 5, (dir / "other/native").string());
      ::setenv("PULSE_SERVER", value.c_str(), 1);
    }
    const std::string name = "nosuch";
    WAVEINCAPS caps{};
    std::string reason;
    EXPECT_EQ(makeAlsaBackend(name)->getDevCaps(caps, reason), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(reason, "ALSA « nosuch » : Unknown PCM nosuch" + (c.hinted ? hint : ""));
    std::unique_ptr<InputStream> stream;
    reason.clear();
    EXPECT_EQ(makeAlsaBackend(name)->open(format(), stream, reason), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(reason, "ALSA « nosuch » : Unknown PCM nosuch" + (c.hinted ? hint : ""));
    // A long name is cut, the hint kept, within what follows the code's text.
    const std::string longName(200, 'x');
    reason.clear();
    EXPECT_EQ(makeAlsaBackend(longName)->getDevCaps(caps, reason), MMSYSERR_BADDEVICEID);
    EXPECT_TRUE(reason.starts_with("ALSA « xxx")) << reason;
    EXPECT_LE(reason.size() + std::string_view("Entrée son inaccessible : ").size(), 119u) << reason;
    EXPECT_EQ(reason.ends_with(hint), c.hinted) << reason;
  }
}

// A PCM whose open never returns (the `file` plugin opening a FIFO nobody writes): the
// layer gives up on the call and names the PCM, as every other ALSA text does.
TEST_F(AlsaStreamTest, ACallThatNeverAnswersNamesThePcm) {
  const fs::path fifo = dir / "silent";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir / ".asoundrc", std::ios::app)
      << "pcm.silent { type file slave.pcm null file \"/dev/null\" infile \"" << fifo.string() << "\" format raw }\n";
  snd_config_update_free_global();
  WaveInLayer& layer = *WaveInLayer::current();
  installInputBackend(makeAlsaBackend("silent"));
  WaveInOptions options = WaveInLayerTesting::options(layer);
  options.callWait = 300ms;
  WaveInLayerTesting::setOptions(layer, options);
  WAVEINCAPS caps{};
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
  char text[120];
  waveInGetErrorText(MMSYSERR_NODRIVER, text, sizeof text);
  EXPECT_STREQ(text, "L'entrée son ne répond plus : ALSA « silent » : pas de réponse en 1 s");
  // A writer lets the call left behind end on its own.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::this_thread::sleep_for(200ms);
  ::close(writer);
}

}  // namespace
