// SPDX-License-Identifier: GPL-3.0-or-later
// Memory that runs out at a chosen allocation of a chosen thread, every time the same
// (tests/support/alloc_faults.h), where the program must turn it into its out-of-memory
// result: the capture start, whichever of its allocations fails; ALSA's configuration
// read at the first query, whichever of the library's fails. And a WAV file playing
// loop after loop, across rests and skips, with no allocation at all on the thread that
// plays it: nothing there can fail for want of memory.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"
#include "platform/wavein/wave_in.h"
#include "platform/wavein/wave_in_layer.h"
#include "tests/support/alloc_faults.h"
#include "tests/support/counting_sink.h"

namespace {

using namespace std::chrono_literals;

std::string errorText(MMRESULT code) {
  char text[120];
  waveInGetErrorText(code, text, sizeof text);
  return text;
}

struct Scratch : testing::Test {
  std::string dir;
  void SetUp() override {
    char name[] = "/tmp/trazan-alloc-faults.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    allocFaults::disarm();
    std::filesystem::remove_all(dir);
  }
  // A mono 16-bit sine of frames at rate.
  std::string sine(const std::string& name, int rate, std::size_t frames) {
    const std::string path = dir + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
      s[i] = static_cast<int16_t>(std::lround(12000 * std::sin(0.05 * static_cast<double>(i))));
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    if (f) {
      sf_writef_short(f, s.data(), static_cast<sf_count_t>(frames));
      sf_close(f);
    }
    return path;
  }
};

// The device's whole cycle up to the start, on a layer of its own: what the start returned.
struct Started {
  MMRESULT start = MMSYSERR_NOERROR;
  std::string text;
};
Started startOn(const std::string& input, uint64_t failAt) {
  WaveInLayer layer(nullptr, makeInputBackend(input));
  const PCMWAVEFORMAT f = pcmWaveFormat(10000, 2, 16);
  HWAVEIN h = 0;
  Started s;
  if (waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC) != MMSYSERR_NOERROR) {
    s.start = MMSYSERR_ERROR;
    s.text = "the device did not open";
    return s;
  }
  std::vector<int16_t> data(400);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<char*>(data.data());
  header.dwBufferLength = 800;
  waveInPrepareHeader(h, &header, sizeof header);
  waveInAddBuffer(h, &header, sizeof header);
  allocFaults::arm("trazan-start", failAt);
  s.start = waveInStart(h);
  allocFaults::disarm();
  if (s.start != MMSYSERR_NOERROR) s.text = errorText(s.start);
  waveInReset(h);
  waveInUnprepareHeader(h, &header, sizeof header);
  waveInClose(h);
  return s;
}

TEST_F(Scratch, EveryAllocationOfTheCaptureStartThatFailsIsMemoryRunningOut) {
  for (const std::string& input : {std::string("demo"), "file:" + sine("tone.wav", 44100, 20000), std::string("alsa:null")}) {
    SCOPED_TRACE(input);
    // Once before counting: the first start of a process makes what it keeps.
    ASSERT_EQ(startOn(input, 0).start, MMSYSERR_NOERROR);
    ASSERT_EQ(startOn(input, 0).start, MMSYSERR_NOERROR);
    const uint64_t allocations = allocFaults::counted();
    ASSERT_GT(allocations, 0u) << "the start allocates nothing on its thread: nothing was tried";
    for (uint64_t n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
      const Started s = startOn(input, n);
      EXPECT_EQ(s.start, MMSYSERR_NOMEM) << s.text;
      EXPECT_TRUE(s.text.starts_with("Mémoire insuffisante pour l'entrée son")) << s.text;
    }
  }
}

// What a trial run in a child process came to: what it returned, or that it crashed
// and in whose code, the program's own (this executable) or a library's: some libraries
// do not check every allocation of theirs (ALSA's configuration hooks), and a crash
// there is theirs, not judged here.
struct Trial {
  bool crashed = false;
  std::string where;  // the object whose code crashed
  MMRESULT result = MMSYSERR_NOERROR;
  std::string text;
  bool ours() const { return crashed && where.find("alloc_fault_test") != std::string::npos; }
};

int trialPipe = -1;

void writeOut(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t w = ::write(trialPipe, s.data() + done, s.size() - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// The first frame of the crash in another object than libc: memcpy does not fail on
// its own.
void onCrash(int, siginfo_t*, void* context) {
  void* frames[32];
  const int n = backtrace(frames, 32);
  void* pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  int i = 0;
  while (i < n && frames[i] != pc) ++i;
  if (i == n) i = 0;
  std::string where = "?";
  for (; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || !info.dli_fname) continue;
    where = info.dli_fname;
    if (where.find("libc.so") == std::string::npos) break;
  }
  writeOut("crash " + where);
  ::_exit(99);
}

template <class F>
Trial inChild(F trial) {
  int fds[2];
  if (::pipe(fds) != 0) {
    Trial t;
    t.crashed = true;
    t.where = "no pipe";
    return t;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    trialPipe = fds[1];
    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(sig, &action, nullptr);
    const std::pair<MMRESULT, std::string> r = trial();
    writeOut("result " + std::to_string(r.first) + " " + r.second);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Trial t;
  if (said.starts_with("crash ")) {
    t.crashed = true;
    t.where = said.substr(6);
  } else if (said.starts_with("result ")) {
    char* end = nullptr;
    t.result = static_cast<MMRESULT>(std::strtoul(said.c_str() + 7, &end, 10));
    t.text = end && *end == ' ' ? std::string(end + 1) : std::string();
  } else {
    t.crashed = true;
    t.where = "a child that said nothing, status " + std::to_string(status);
  }
  return t;
}

// ALSA reads its configuration at the first query of a process. Whichever of its
// allocations memory runs out at, and stays out, the query says that memory ran out (or,
// where the library did without, answers), never that the PCM or its configuration is
// wrong (the parser's "Unexpected char").
TEST(AlsaConfiguration, ReadShortOfMemoryIsMemoryRunningOut) {
  const auto query = [](uint64_t failAt) {
    return [failAt] {
      snd_config_update_free_global();  // read at this query, whatever ran before
      WaveInLayer layer(nullptr, makeInputBackend("alsa:null"));
      WAVEINCAPS caps{};
      allocFaults::arm("trazan-caps", failAt, true);
      const MMRESULT r = waveInGetDevCaps(0, &caps, sizeof caps);
      const uint64_t counted = allocFaults::counted();
      allocFaults::disarm();
      return std::pair(r, r == MMSYSERR_NOERROR ? std::to_string(counted) : errorText(r));
    };
  };
  const Trial all = inChild(query(0));
  ASSERT_EQ(all.result, MMSYSERR_NOERROR) << all.text << all.where;
  const uint64_t allocations = std::stoull(all.text);
  ASSERT_GT(allocations, 100u) << "the configuration was not read";
  int refused = 0, theirs = 0;
  // Some 200 of them, spread over the whole read.
  for (uint64_t n = 1; n <= allocations; n += 1 + allocations / 200) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
    const Trial t = inChild(query(n));
    EXPECT_FALSE(t.ours()) << "a crash in the program's own code";
    if (t.crashed) {
      ++theirs;
      continue;
    }
    if (t.result == MMSYSERR_NOERROR) continue;
    ++refused;
    EXPECT_EQ(t.result, MMSYSERR_NOMEM) << t.text;
    EXPECT_TRUE(t.text.starts_with("Mémoire insuffisante pour l'entrée son")) << "said: " << t.text;
  }
  EXPECT_GT(refused, 0) << "no failed allocation stopped the query";
  std::printf("ALSA's configuration read with one of %llu allocations failing: %d refused, %d crashed in a library\n",
              static_cast<unsigned long long>(allocations), refused, theirs);
}

TEST_F(Scratch, AFilePlaysLoopAfterLoopAllocatingNothing) {
  struct Case {
    const char* what;
    int fileRate;
    std::size_t fileFrames;
    uint32_t rate;
    bool rest;  // longer than a second: the file goes on where the clock says
  };
  // Files of a fifth of a second or less: loop after loop in a second of play.
  const Case cases[] = {
      {"at the file's rate", 48000, 4800, 48000, false},
      {"resampled down", 48000, 4800, 44100, true},
      {"at a slow time base", 48000, 4800, 1000, false},
      {"resampled up", 24000, 4200, 44100, true},
      {"shorter than a read, from memory", 44100, 1000, 10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto backend = makeInputBackend("file:" + sine("loop.wav", c.fileRate, c.fileFrames));
    const PCMWAVEFORMAT f = pcmWaveFormat(c.rate, 2, 16);
    CountingSink sink;  // outlives the stream; wants a buffer at a time for ever
    std::unique_ptr<InputStream> stream;
    std::string reason;
    ASSERT_EQ(backend->open(f, stream, reason), MMSYSERR_NOERROR) << reason;
    ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR) << reason;
    std::this_thread::sleep_for(200ms);  // the thread is up and named
    allocFaults::arm("trazan-capture", 0);
    const std::size_t from = sink.total;
    std::this_thread::sleep_for(1000ms);
    if (c.rest) {
      sink.wanted = 0;
      std::this_thread::sleep_for(1100ms);
      sink.wanted = 200;
      stream->bufferQueued();
      std::this_thread::sleep_for(300ms);
    }
    const uint64_t made = allocFaults::counted();
    allocFaults::disarm();
    EXPECT_EQ(made, 0u) << "allocations on the thread that plays the file";
    EXPECT_EQ(sink.failures, 0) << sink.reason;
    const double loops = static_cast<double>(sink.total - from) * c.fileRate / c.rate / static_cast<double>(c.fileFrames);
    EXPECT_GT(loops, 5) << "the file looped too few times to tell";
    stream.reset();
  }
}

}  // namespace
