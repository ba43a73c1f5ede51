// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What ran short when something could not start (a thread, the window system's library):
// memory, processes, or, when the system's figures cannot tell, either. A thread that
// cannot start says EAGAIN for both: too many tasks of the user's (ulimit -u), or no
// address space left for its stack (ulimit -v); the limits and what is used of them tell
// which.
#include <cstdint>
#include <optional>
#include <string>

enum class Shortage { memory, processes, either };

struct StartFigures {
  std::optional<uint64_t> addressSpaceLimit;  // bytes; none when unlimited
  uint64_t addressSpaceUsed = 0;              // bytes
  bool mappingRefused = false;                // the bytes needed could not be mapped now
  std::optional<uint64_t> taskLimit;          // the user's tasks; none when unlimited or exempt
  uint64_t tasks = 0;                         // the user's tasks now
};

// needed: the address space what failed to start would have taken.
Shortage shortageOf(const StartFigures& f, uint64_t needed);
// This process's figures, for something that needed that many bytes.
StartFigures startFigures(uint64_t needed);
// Bytes of the stack of a thread started with no size of its own.
uint64_t threadStackBytes();
// The English words for it, as the program's own lines say: "out of memory (ulimit -v)".
std::string shortageWords(Shortage s);
