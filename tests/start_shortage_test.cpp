// SPDX-License-Identifier: GPL-3.0-or-later
// What ran short when a thread or the window system could not start: memory when the
// address space has no room for what it needed (or none could be mapped), processes when
// the user's tasks are at their limit, and either when both or neither say so.
#include <gtest/gtest.h>

#include "app/start_shortage.h"

namespace {

constexpr uint64_t mb = uint64_t{1} << 20;

TEST(StartShortage, TheLimitsTellMemoryFromProcesses) {
  struct Case {
    const char* what;
    StartFigures figures;
    Shortage said;
  };
  const Case cases[] = {
      {"the address space too full for a stack", {100 * mb, 95 * mb, false, std::nullopt, 0}, Shortage::memory},
      {"a stack's room left", {100 * mb, 80 * mb, false, std::nullopt, 0}, Shortage::either},
      {"nothing could be mapped, no limit", {std::nullopt, 80 * mb, true, std::nullopt, 0}, Shortage::memory},
      {"the user's tasks at their limit", {std::nullopt, 80 * mb, false, 2, 2}, Shortage::processes},
      {"tasks under their limit", {std::nullopt, 80 * mb, false, 200, 12}, Shortage::either},
      {"both at their limit", {100 * mb, 95 * mb, false, 2, 2}, Shortage::either},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shortageOf(c.figures, 9 * mb), c.said);
  }
  EXPECT_EQ(shortageWords(Shortage::memory), "out of memory (ulimit -v)");
  EXPECT_EQ(shortageWords(Shortage::processes), "too many processes (ulimit -u)");
  EXPECT_EQ(shortageWords(Shortage::either), "out of memory or too many processes? (ulimit -v, ulimit -u)");
}

}  // namespace
