// SPDX-License-Identifier: GPL-3.0-or-later
// A WAV file as the sound input: its samples arrive in the format asked, mono on both
// channels, looped at the end, resampled to the asked rate with the tone's frequency
// kept; its name and every format in the capabilities; each kind of bad file refused
// with its own reason.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/wavein/input_backend.h"
#include "platform/wavein/input_registry.h"

namespace {

PCMWAVEFORMAT format(uint32_t rate, uint16_t channels = 2, uint16_t bits = 16) {
  return pcmWaveFormat(rate, channels, bits);
}

// Keeps the frames it was told to want.
class Sink : public FrameSink {
 public:
  explicit Sink(std::size_t frameBytes) : frameBytes_(frameBytes) {}

  // Frames beyond what is wanted are lost, as with no buffer queued.
  void frames(const void* data, std::size_t count) override {
    std::lock_guard lock(m_);
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t kept = std::min(wanted_, count);
    bytes_.insert(bytes_.end(), p, p + kept * frameBytes_);
    wanted_ -= kept;
    changed_.notify_all();
  }
  void failed(MMRESULT code, std::string_view reason) override {
    std::lock_guard lock(m_);
    failure_ = std::to_string(code) + " " + std::string(reason);
    changed_.notify_all();
  }
  std::size_t framesWanted() override {
    std::lock_guard lock(m_);
    return wanted_;
  }

  void want(std::size_t n) {
    std::lock_guard lock(m_);
    wanted_ = n;
  }
  // Waits for what is wanted within a generous limit.
  bool waitForAll() {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return wanted_ == 0 || !failure_.empty(); }) &&
           failure_.empty();
  }
  // Asks for n frames, as a buffer queued on the stream, and waits for them.
  bool take(std::size_t n, InputStream& stream) {
    want(n);
    stream.bufferQueued();
    return waitForAll();
  }
  std::vector<int16_t> samples16() {
    std::lock_guard lock(m_);
    std::vector<int16_t> s(bytes_.size() / 2);
    std::memcpy(s.data(), bytes_.data(), 2 * s.size());
    return s;
  }
  std::vector<unsigned char> bytes() {
    std::lock_guard lock(m_);
    return bytes_;
  }
  std::string failure() {
    std::lock_guard lock(m_);
    return failure_;
  }

 private:
  const std::size_t frameBytes_;
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<unsigned char> bytes_;
  std::size_t wanted_ = 0;
  std::string failure_;
};

class FileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    char dirTemplate[] = "/tmp/trazan-file-input.XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir = dirTemplate;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A WAV (or other) file written by the library from interleaved 16-bit samples.
  std::string write(const std::string& name, int sfFormat, int rate, int channels, const std::vector<int16_t>& s) {
    const std::string path = dir + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sfFormat;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return path;
    sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size()) / channels);
    sf_close(f);
    return path;
  }
  std::string wav16(const std::string& name, int rate, int channels, const std::vector<int16_t>& s) {
    return write(name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, s);
  }
  std::string sine(const std::string& name, int rate, double hz, double seconds) {
    std::vector<int16_t> s(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    return wav16(name, rate, 1, s);
  }

  // Opens path through the input setting and takes n frames from the start.
  std::vector<unsigned char> play(const std::string& path, const PCMWAVEFORMAT& f, std::size_t n) {
    auto backend = makeInputBackend("file:" + path);
    Sink sink(f.wf.nBlockAlign);  // outlives the stream
    std::unique_ptr<InputStream> stream;
    std::string reason;
    EXPECT_EQ(backend->open(f, stream, reason), MMSYSERR_NOERROR) << reason;
    if (!stream) return {};
    // Wanted from the start, so the first frame handed over is the file's first.
    sink.want(n);
    EXPECT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR) << reason;
    EXPECT_TRUE(sink.waitForAll()) << sink.failure();
    stream.reset();
    std::vector<unsigned char> got = sink.bytes();
    got.resize(std::min(got.size(), n * f.wf.nBlockAlign));
    return got;
  }
  std::vector<int16_t> play16(const std::string& path, const PCMWAVEFORMAT& f, std::size_t n) {
    const std::vector<unsigned char> b = play(path, f, n);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), 2 * s.size());
    return s;
  }

  std::string dir;
};

TEST_F(FileInput, SamplesArriveInTheFormatAskedMonoOnBothChannels) {
  struct Case {
    const char* what;
    int sfFormat, channels;
    std::vector<int16_t> file;  // as written; 8-bit files keep the high byte
    uint16_t askedChannels, askedBits;
    std::vector<int> expected;  // samples, or bytes when 8 bits are asked
  };
  const int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm8 = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  const Case cases[] = {
      {"16-bit stereo", pcm16, 2, {100, -200, 300, -400}, 2, 16, {100, -200, 300, -400}},
      {"16-bit mono on both channels", pcm16, 1, {100, -200}, 2, 16, {100, 100, -200, -200}},
      {"8-bit mono", pcm8, 1, {256, -512}, 2, 16, {256, 256, -512, -512}},
      {"8-bit stereo", pcm8, 2, {256, -512, -32768, 32512}, 2, 16, {256, -512, -32768, 32512}},
      {"stereo asked as mono", pcm16, 2, {1000, 3000, -1000, -3001}, 1, 16, {2000, -2000}},
      {"16-bit asked as 8 bits", pcm16, 2, {3 * 256, -5 * 256, 0, -1}, 2, 8, {131, 123, 128, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("f.wav", c.sfFormat, 8000, c.channels, c.file);
    const PCMWAVEFORMAT f = format(8000, c.askedChannels, c.askedBits);
    const std::size_t frames = c.expected.size() / c.askedChannels;
    std::vector<int> got;
    if (c.askedBits == 8) {
      for (unsigned char b : play(path, f, frames)) got.push_back(b);
    } else {
      for (int16_t s : play16(path, f, frames)) got.push_back(s);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FileInput, LoopsAtTheEnd) {
  std::vector<int16_t> ramp(2 * 100);
  for (int i = 0; i < 100; ++i) ramp[2 * i] = ramp[2 * i + 1] = static_cast<int16_t>(10 * i + 1);
  const std::vector<int16_t> got = play16(wav16("ramp.wav", 8000, 2, ramp), format(8000), 250);
  ASSERT_EQ(got.size(), 500u);
  for (std::size_t i = 0; i < 250; ++i) ASSERT_EQ(got[2 * i], ramp[2 * (i % 100)]) << "frame " << i;
}

// Period in frames of a sine, from its first and last rising zero crossings after the
// resampler's first frames.
double period(const std::vector<int16_t>& stereo, std::size_t from) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from; i + 1 < stereo.size() / 2; ++i) {
    const double a = stereo[2 * i], b = stereo[2 * i + 2];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

TEST_F(FileInput, ResamplingChangesTheRateAndKeepsTheTonesFrequency) {
  struct Case {
    int fileRate;
    uint32_t asked;
  };
  // The last one beyond the ratio of 256 that some resamplers stop at; its frames come
  // at 100 a second, so fewer are taken.
  for (const Case c : {Case{44100, 10000}, Case{8000, 44100}, Case{48000, 100}}) {
    SCOPED_TRACE(testing::Message() << c.fileRate << " Hz file played at " << c.asked);
    const double hz = c.asked == 100 ? 10 : 1000;
    const std::size_t frames = c.asked == 100 ? 250 : 2000, skip = frames / 10;
    const std::vector<int16_t> got = play16(sine("tone.wav", c.fileRate, hz, 1.0), format(c.asked), frames);
    ASSERT_EQ(got.size(), 2 * frames);
    EXPECT_NEAR(period(got, skip), c.asked / hz, 0.002 * c.asked / hz);
    int peak = 0;
    for (std::size_t i = 2 * skip; i < got.size(); ++i) peak = std::max(peak, std::abs(int{got[i]}));
    EXPECT_NEAR(peak, 16000, 800);
    for (std::size_t i = 0; i < frames; ++i) ASSERT_EQ(got[2 * i], got[2 * i + 1]) << "mono on both, frame " << i;
  }
}

// The first frames after opening at a resampled rate are the filtered signal already,
// not the filter ringing from the silence it starts on: they are those a whole number
// of loops of the file later, when the filter has long settled.
TEST_F(FileInput, FirstFramesAtAResampledRateAreTheFilteredSignalAlready) {
  struct Case {
    const char* what;
    int fileRate;
    double hz;
    uint32_t asked;
    std::size_t compared;  // frames from the start against as many one loop later
  };
  const Case cases[] = {
      {"1 kHz at 10 kHz", 44100, 1000, 10000, 200},
      {"8 kHz upsampled to 44.1 kHz", 8000, 1000, 44100, 200},
      // At "100ms": a 50 Hz tone is filtered flat, where a ringing start reads "F=4hz".
      {"50 Hz at 100 Hz", 44100, 50, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tenth of a second, a whole number of periods: it loops without a seam.
    const std::string path = sine("loop.wav", c.fileRate, c.hz, 0.1);
    const std::size_t loop = c.asked / 10;
    const std::vector<int16_t> got = play16(path, format(c.asked), loop + c.compared);
    ASSERT_EQ(got.size(), 2 * (loop + c.compared));
    for (std::size_t i = 0; i < c.compared; ++i)
      ASSERT_NEAR(got[2 * i], got[2 * (loop + i)], 4) << "frame " << i;
  }
}

// Frames lost while nothing is wanted are skipped through the resampler (a short rest)
// or by a new position in the file (a long one): either way the next buffer carries
// the tone from its first frame, with no silence or ringing while the filter fills.
TEST_F(FileInput, AfterARestTheResampledToneGoesOnFromTheFirstFrame) {
  auto backend = makeInputBackend("file:" + sine("tone.wav", 44100, 1000, 1.0));
  Sink sink(4);  // outlives the stream
  std::unique_ptr<InputStream> stream;
  std::string reason;
  ASSERT_EQ(backend->open(format(10000), stream, reason), MMSYSERR_NOERROR) << reason;
  ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR);
  std::size_t from = 0;
  for (int restMs : {0, 300, 1500}) {
    SCOPED_TRACE(testing::Message() << "after " << restMs << " ms");
    std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
    ASSERT_TRUE(sink.take(500, *stream)) << sink.failure();
    const std::vector<int16_t> all = sink.samples16();
    const std::vector<int16_t> got(all.begin() + static_cast<std::ptrdiff_t>(2 * from), all.begin() + static_cast<std::ptrdiff_t>(2 * from + 1000));
    from += 500;
    // Sampled ten times a period, each period has a sample within 18 degrees of a peak.
    for (std::size_t w = 0; w + 10 <= 500; w += 10) {
      int peak = 0;
      for (std::size_t i = w; i < w + 10; ++i) peak = std::max(peak, std::abs(int{got[2 * i]}));
      ASSERT_GT(peak, 15000) << "frames " << w << " to " << w + 9;
      ASSERT_LT(peak, 16800) << "frames " << w << " to " << w + 9;
    }
    EXPECT_NEAR(period(got, 0), 10, 0.02);
  }
}

TEST_F(FileInput, CapabilitiesShowTheFilesNameCutBetweenCharactersAndEveryFormat) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += "é";  // 40 bytes
  name += ".wav";
  const std::string path = wav16(name, 8000, 1, {1, 2, 3});
  WAVEINCAPS caps{};
  std::string reason;
  ASSERT_EQ(makeInputBackend("file:" + path)->getDevCaps(caps, reason), MMSYSERR_NOERROR) << reason;
  EXPECT_EQ(std::string(caps.szPname), name.substr(0, 30));
  EXPECT_EQ(uint32_t{caps.dwFormats}, 0x0FFFu);  // copied: the record is packed
  EXPECT_EQ(uint16_t{caps.wChannels}, 2);

  ASSERT_EQ(makeInputBackend("file:" + wav16("court.wav", 8000, 1, {1}))->getDevCaps(caps, reason), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "court.wav");
}

std::vector<char> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
void put(const std::string& path, const std::vector<char>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
}
void putU32(std::vector<char>& b, std::size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// 1000 frames of silence, mono, each sample `bits` bits in `container` bits, as plain PCM
// or WAVE_FORMAT_EXTENSIBLE; written by hand, since the library writes no such file.
std::string wavOfBits(const std::string& dir, const std::string& name, uint16_t bits, uint16_t container,
                      bool extensible) {
  std::vector<char> fmt;
  const auto put16 = [](std::vector<char>& b, uint16_t v) { b.insert(b.end(), {char(v & 0xFF), char(v >> 8)}); };
  const auto put32 = [&](std::vector<char>& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v & 0xFFFF));
    put16(b, static_cast<uint16_t>(v >> 16));
  };
  const uint16_t align = container / 8;
  put16(fmt, extensible ? 0xFFFE : 1);
  put16(fmt, 1);
  put32(fmt, 8000);
  put32(fmt, 8000u * align);
  put16(fmt, align);
  put16(fmt, extensible ? container : bits);
  if (extensible) {
    put16(fmt, 22);
    put16(fmt, bits);
    put32(fmt, 4);  // front centre
    const char pcmGuid[] = "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    fmt.insert(fmt.end(), pcmGuid, pcmGuid + 16);
  }
  const uint32_t dataBytes = 1000u * align;
  std::vector<char> b = {'R', 'I', 'F', 'F'};
  put32(b, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + dataBytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataBytes);
  b.resize(b.size() + dataBytes);
  put(dir + "/" + name, b);
  return dir + "/" + name;
}

TEST_F(FileInput, EachBadFileIsRefusedWithItsReason) {
  // 1000 frames of 16-bit mono: header of 44 bytes, "data" chunk size at 40.
  const std::vector<int16_t> thousand(1000, 100);
  const std::string good = wav16("good.wav", 8000, 1, thousand);
  const std::vector<char> g = bytesOf(good);
  ASSERT_EQ(g.size(), 2044u);
  ASSERT_EQ(std::string(&g[36], 4), "data");
  const auto wavOfBits = [&](const std::string& name, uint16_t bits, uint16_t container, bool extensible) {
    return ::wavOfBits(dir, name, bits, container, extensible);
  };
  const auto edited = [&](const std::string& name, auto edit) {
    std::vector<char> b = g;
    edit(b);
    put(dir + "/" + name, b);
    return dir + "/" + name;
  };

  struct Case {
    std::string what, path, reason;
  };
  const std::string longName = std::string(150, 'x') + ".wav";
  const Case cases[] = {
      {"missing", dir + "/absent.wav", "« absent.wav » : fichier introuvable"},
      {"a directory", dir, "pas un fichier ordinaire"},
      {"text", edited("texte.wav", [](auto& b) { b.assign({'b', 'o', 'n', 'j', 'o', 'u', 'r', '\n'}); }),
       "« texte.wav » : pas un fichier RIFF/WAVE"},
      {"AIFF", write("son.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, thousand),
       "« son.aiff » : pas un fichier RIFF/WAVE (AIFF"},
      {"IMA ADPCM", write("ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 8000, 1, thousand),
       "« ima.wav » : format compressé (IMA ADPCM) : seul le PCM 8 ou 16 bits est lu"},
      {"µ-law", write("ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, thousand), "format compressé"},
      {"24 bits", write("24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 1, thousand),
       "PCM 24 bits : seuls 8 et 16 bits sont lus"},
      // In 24-bit containers, which the reading library calls 24 bits.
      {"20 bits", wavOfBits("20.wav", 20, 24, false), "« 20.wav » : PCM 20 bits : seuls 8 et 16 bits sont lus"},
      {"20 valid bits, extensible", wavOfBits("20x.wav", 20, 24, true), "PCM 20 bits : seuls 8 et 16 bits sont lus"},
      {"float", write("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, thousand), "échantillons flottants"},
      {"3 channels", write("3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 3, thousand),
       "3 voies : seuls mono et stéréo sont lus"},
      {"rate 1 Hz", edited("rate1.wav", [](auto& b) { putU32(b, 24, 1); }), "« rate1.wav » : fréquence absurde : 1 Hz"},
      // Rates the reading library cannot hold at all, and refuses without saying why.
      {"rate 0", edited("rate0.wav", [](auto& b) { putU32(b, 24, 0); }), "« rate0.wav » : fréquence absurde : 0 Hz"},
      {"rate 4 GHz", edited("rate4g.wav", [](auto& b) { putU32(b, 24, 4000000000u); }),
       "fréquence absurde : 4000000000 Hz"},
      {"rate 0xFFFFFFFF", edited("ratemax.wav", [](auto& b) { putU32(b, 24, 0xFFFFFFFFu); }),
       "fréquence absurde : 4294967295 Hz"},
      // Read a byte each by the library, as if they were 8 bits.
      {"1 bit", edited("1.wav", [](auto& b) { b[34] = 1; }), "« 1.wav » : PCM 1 bit : seuls 8 et 16 bits sont lus"},
      {"4 bits", edited("4.wav", [](auto& b) { b[34] = 4; }), "« 4.wav » : PCM 4 bits : seuls 8 et 16 bits sont lus"},
      // Big-endian: the format chunk's figures too.
      {"RIFX 24 bits", write("x24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 8000, 1, thousand),
       "« x24.wav » : PCM 24 bits : seuls 8 et 16 bits sont lus"},
      {"RIFX 32 bits", write("x32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, 8000, 1, thousand),
       "« x32.wav » : PCM 32 bits : seuls 8 et 16 bits sont lus"},
      {"truncated", edited("cut.wav", [](auto& b) { b.resize(b.size() - 500); }),
       "« cut.wav » : fichier tronqué : 2000 octets de son annoncés, 1500 présents"},
      // As a copy stopped early, or a file cut while it plays: its header still agrees.
      {"cut to a small part", edited("court.wav", [](auto& b) { b.resize(44 + 50); }),
       "« court.wav » : fichier tronqué : 2000 octets de son annoncés, 50 présents"},
      {"header cut", edited("entete.wav", [](auto& b) { b.resize(30); }), "« entete.wav » : en-tête WAVE illisible ("},
      // Inside the data chunk's header, its size field, or right after the format chunk.
      {"header cut at 36 bytes", edited("c36.wav", [](auto& b) { b.resize(36); }),
       "« c36.wav » : fichier tronqué : en-tête coupé à 36 octets"},
      {"header cut at 41 bytes", edited("c41.wav", [](auto& b) { b.resize(41); }),
       "« c41.wav » : fichier tronqué : en-tête coupé à 41 octets"},
      {"header cut at 43 bytes", edited("c43.wav", [](auto& b) { b.resize(43); }),
       "« c43.wav » : fichier tronqué : en-tête coupé à 43 octets"},
      {"no sound after the header", edited("c44.wav", [](auto& b) { b.resize(44); }),
       "« c44.wav » : fichier tronqué : 2000 octets de son annoncés, 0 présents"},
      {"absurd data size", edited("data.wav", [](auto& b) { putU32(b, 40, 0x7FFFFFF0); }),
       "« data.wav » : taille absurde : 2147483632 octets annoncés, fichier de 2044"},
      {"data larger than the RIFF chunk", edited("riff.wav", [](auto& b) { putU32(b, 40, 4000); }),
       "« riff.wav » : taille absurde : 4000 octets annoncés, fichier de 2044"},
      {"absurd fmt size", edited("fmt.wav", [](auto& b) { putU32(b, 16, 0x7FFFFFF0); }),
       "« fmt.wav » : en-tête WAVE illisible ("},
      {"zero-length data", edited("vide.wav", [](auto& b) {
         b.resize(44);
         putU32(b, 40, 0);
       }),
       "« vide.wav » : aucun échantillon"},
      {"long name", edited(longName, [](auto& b) { b.resize(b.size() - 500); }), "x… » : fichier tronqué : "},
  };
  // The error text and the reason share 120 bytes with the terminating NUL.
  const std::size_t room = 119 - std::strlen("Entrée son inaccessible : ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto backend = makeInputBackend("file:" + c.path);
    WAVEINCAPS caps{};
    std::string reason;
    EXPECT_EQ(backend->getDevCaps(caps, reason), MMSYSERR_BADDEVICEID);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_LE(reason.size(), room) << reason;
    std::unique_ptr<InputStream> stream;
    reason.clear();
    EXPECT_EQ(backend->open(format(10000), stream, reason), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// A writer that cannot go back to the header (sox into a pipe) leaves sizes in it that
// say the length is unknown: the file is what it holds.
TEST_F(FileInput, FileWrittenToAPipeIsPlayedAsFarAsItGoes) {
  std::vector<char> b = bytesOf(wav16("tube.wav", 8000, 1, std::vector<int16_t>(1000, 100)));
  putU32(b, 4, 0x7FFFF024);
  putU32(b, 40, 0x7FFFF000);
  put(dir + "/tube.wav", b);
  const std::vector<int16_t> got = play16(dir + "/tube.wav", format(8000), 1000);
  ASSERT_EQ(got.size(), 2000u);
  EXPECT_EQ(std::count(got.begin(), got.end(), 100), 2000);
}

}  // namespace

// A file emptied while it plays (written over by another program): the box names the
// file, as every other text about a file does, within the text's 120 bytes.
TEST_F(FileInput, AFileThatCanNoLongerBeReadWhileItPlaysIsNamed) {
  const std::string name = std::string(100, 'y') + ".wav";
  const std::string path = wav16(name, 44100, 1, std::vector<int16_t>(10000, 100));
  auto backend = makeInputBackend("file:" + path);
  Sink sink(4);  // outlives the stream
  std::unique_ptr<InputStream> stream;
  std::string reason;
  ASSERT_EQ(backend->open(format(44100), stream, reason), MMSYSERR_NOERROR) << reason;
  ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR);
  ASSERT_TRUE(sink.take(100, *stream)) << sink.failure();
  std::filesystem::resize_file(path, 44);
  EXPECT_FALSE(sink.take(20000, *stream));
  const std::string failure = sink.failure();
  const std::string code = std::to_string(MMSYSERR_NODRIVER) + " ";
  ASSERT_TRUE(failure.starts_with(code + "« yyy")) << failure;
  const std::string said = failure.substr(code.size());
  EXPECT_TRUE(said.ends_with("y… » : fichier tronqué : 20000 octets de son annoncés, 0 présents")) << said;
  EXPECT_LE(said.size(), 119 - std::strlen("L'entrée son ne répond plus : ")) << said;
}

// A file cut while it plays (truncate -s 1000) is said at the first read that finds it
// shorter, and no frame that is not the file's own at its place reaches the stream: its
// first frames again where the sound went on would be another signal.
TEST_F(FileInput, AFileCutWhileItPlaysIsSaidAtOnceAndNothingElseIsPlayed) {
  struct Case {
    const char* what;
    uint32_t rate;
  };
  // Each frame its own value: the frames of a ramp can be told apart.
  const std::size_t length = 20000;
  std::vector<int16_t> ramp(length);
  for (std::size_t i = 0; i < length; ++i) ramp[i] = static_cast<int16_t>(i);
  for (const Case c : {Case{"at the file's rate", 44100}, Case{"resampled", 10000}}) {
    SCOPED_TRACE(c.what);
    const std::string path = wav16("ramp.wav", 44100, 1, ramp);
    auto backend = makeInputBackend("file:" + path);
    Sink sink(4);  // outlives the stream
    std::unique_ptr<InputStream> stream;
    std::string reason;
    ASSERT_EQ(backend->open(format(c.rate), stream, reason), MMSYSERR_NOERROR) << reason;
    ASSERT_EQ(stream->start(sink, reason), MMSYSERR_NOERROR);
    ASSERT_TRUE(sink.take(100, *stream)) << sink.failure();
    std::filesystem::resize_file(path, 1000);
    EXPECT_FALSE(sink.take(5000, *stream));
    EXPECT_TRUE(sink.failure().ends_with("» : fichier tronqué : 40000 octets de son annoncés, 956 présents"))
        << sink.failure();
    const std::vector<int16_t> got = sink.samples16();
    // The frames read before the cut, and none after: at most one read of the file.
    EXPECT_LE(got.size() / 2, 4096u);
    if (c.rate != 44100) continue;
    for (std::size_t i = 1; i < got.size() / 2; ++i)
      ASSERT_EQ(got[2 * i], static_cast<int16_t>(got[2 * (i - 1)] + 1)) << "frame " << i;
  }
}
