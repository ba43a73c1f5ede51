// SPDX-License-Identifier: GPL-3.0-or-later
// Saving over a file writes what the user named and keeps what the file was: a link's
// target is written and the link stays, the mode and owner stay, a read-only file (even
// for root) or one that is no regular file is left as it was with the reason, a new
// file gets the mode open() gives, and files other threads make meanwhile get theirs.
#include "platform/widgets/replace_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::atomic<int> umaskCalls{0};
}  // namespace

// Every time this program sets the umask (the only way umask() has to read it).
extern "C" mode_t umask(mode_t mask) {
  static const auto real = reinterpret_cast<mode_t (*)(mode_t)>(::dlsym(RTLD_NEXT, "umask"));
  umaskCalls.fetch_add(1);
  return real(mask);
}

namespace {

constexpr mode_t testUmask = 027;

struct Replace : testing::Test {
  fs::path dir;
  mode_t oldUmask = 0;
  void SetUp() override {
    char name[] = "/tmp/replace-file-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    oldUmask = ::umask(testUmask);
  }
  void TearDown() override {
    ::umask(oldUmask);
    fs::remove_all(dir);
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  void put(const std::string& name, const std::string& text, mode_t mode) const {
    std::ofstream(at(name)) << text;
    ::chmod(at(name).c_str(), mode);
  }
};

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct stat statOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

TEST_F(Replace, AFileKeepsItsModeAndANewOneGetsWhatOpenGives) {
  put("kept.png", "old", 0604);
  EXPECT_EQ(replaceFile(at("kept.png"), "new"), "");
  EXPECT_EQ(contents(at("kept.png")), "new");
  EXPECT_EQ(modeOf(at("kept.png")), 0604u);

  EXPECT_EQ(replaceFile(at("new.png"), "made"), "");
  EXPECT_EQ(contents(at("new.png")), "made");
  EXPECT_EQ(modeOf(at("new.png")), 0666u & ~testUmask);
  // Nothing left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(Replace, ALinkIsFollowedToItsTargetWhichIsWrittenWhileTheLinkStays) {
  fs::create_directory(dir / "elsewhere");
  put("elsewhere/target.svg", "old", 0640);
  fs::create_symlink("elsewhere/target.svg", dir / "link.svg");
  fs::create_symlink("link.svg", dir / "link-to-link.svg");
  fs::create_symlink("elsewhere/not-yet.svg", dir / "dangling.svg");
  struct Case {
    const char* named;
    const char* written;
  } cases[] = {{"link.svg", "elsewhere/target.svg"},
               {"link-to-link.svg", "elsewhere/target.svg"},
               {"dangling.svg", "elsewhere/not-yet.svg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(replaceFile(at(c.named), c.named), "");
    EXPECT_TRUE(fs::is_symlink(dir / c.named));
    EXPECT_EQ(contents(at(c.written)), c.named);
  }
  EXPECT_EQ(modeOf(at("elsewhere/target.svg")), 0640u);
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_EQ(replaceFile(at("loop-a"), "x"), std::strerror(ELOOP));
  EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
}

// As root (as the tests run) the system would let every one of these be replaced:
// what the file is, not what the folder allows, says whether it may be.
TEST_F(Replace, AFileThatMayNotBeWrittenStaysAsItWasWithTheReason) {
  put("read-only.csv", "mine", 0444);
  ASSERT_EQ(::mkfifo(at("pipe.csv").c_str(), 0666), 0);
  fs::create_directory(dir / "folder.csv");
  fs::create_symlink("read-only.csv", dir / "link-to-read-only.csv");
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {{"read-only.csv", "fichier en lecture seule"},
               {"link-to-read-only.csv", "fichier en lecture seule"},
               {"pipe.csv", "pas un fichier ordinaire"},
               {"folder.csv", "pas un fichier ordinaire"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whyNotWritable(at(c.name)), c.reason);
    EXPECT_EQ(replaceFile(at(c.name), "new"), c.reason);
  }
  EXPECT_EQ(contents(at("read-only.csv")), "mine");
  EXPECT_EQ(modeOf(at("read-only.csv")), 0444u);
  EXPECT_TRUE(S_ISFIFO(statOf(at("pipe.csv")).st_mode));
  EXPECT_EQ(whyNotWritable(at("nothing-there.csv")), "");
}

TEST_F(Replace, AnotherUsersFileKeepsItsOwnerWhereTheSystemAllowsAndIsLeftWhereItRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  put("theirs.png", "theirs", 0644);
  ASSERT_EQ(::chown(at("theirs.png").c_str(), 12345, 23456), 0);
  EXPECT_EQ(replaceFile(at("theirs.png"), "new"), "");
  const struct stat st = statOf(at("theirs.png"));
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // The same file seen by an ordinary user, in a folder anybody may write into.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  std::string refused;
  {
    struct AsNobody {
      bool ok = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
      ~AsNobody() {
        if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
      }
    } nobody;
    ASSERT_TRUE(nobody.ok);
    refused = replaceFile(at("theirs.png"), "not theirs");
  }
  EXPECT_EQ(refused, std::strerror(EACCES));
  EXPECT_EQ(contents(at("theirs.png")), "new");
}

// The umask read by setting it, even for an instant, would give a file another thread
// makes then the mode of a umask of 0: the umask is never set, and the files made
// meanwhile have their mode.
TEST_F(Replace, FilesOtherThreadsMakeMeanwhileGetTheirOwnMode) {
  const int umaskCallsBefore = umaskCalls.load();
  std::atomic<bool> done{false};
  std::vector<std::string> made;
  std::thread maker([&] {
    for (int i = 0; !done.load(); ++i) {
      const std::string p = at("made-" + std::to_string(i));
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) ::close(fd);
      made.push_back(p);
    }
  });
  for (int i = 0; i < 100; ++i) ASSERT_EQ(replaceFile(at("saved.png"), std::to_string(i)), "");
  done = true;
  maker.join();
  EXPECT_EQ(umaskCalls.load(), umaskCallsBefore);
  ASSERT_FALSE(made.empty());
  for (const std::string& p : made) ASSERT_EQ(modeOf(p), 0666u & ~testUmask) << p;
}

}  // namespace
